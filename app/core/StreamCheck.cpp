// The stream check.

#include "StreamCheck.h"

#include "Conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "uFiles.h"

namespace {

constexpr unsigned char Stx = 0x02;
constexpr unsigned char Etx = 0x03;
constexpr unsigned char RawData = 0x57;
constexpr unsigned char RetSvData = 0x55;
constexpr unsigned char GenOut = 0x40;

constexpr std::int64_t WeekMs = 7LL * 24 * 3600 * 1000;
constexpr std::int64_t HalfWeekMs = WeekMs / 2;

// The largest GSOF message: 256 pages of at most 252 bytes each.
constexpr std::size_t MaxGsof = std::size_t{256} * 252;

// Big-endian numbers, as the receiver writes them.
std::uint32_t Be16(const unsigned char* P) {
  return static_cast<std::uint32_t>(P[0]) << 8 | P[1];
}
std::uint32_t Be32(const unsigned char* P) {
  return Be16(P) << 16 | Be16(P + 2);
}
double BeDouble(const unsigned char* P) {
  std::uint64_t Bits = 0;
  for (int I = 0; I < 8; ++I)
    Bits = Bits << 8 | P[I];
  double Value;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

// The sum of Count bytes, modulo 256. This sum runs over every byte of the stream, and byte by
// byte it would cost more than reading the file: with SSE2 (every x86-64 processor) 16 bytes at
// a time, elsewhere 8 at a time in four 16-bit lanes that cannot overflow within one packet.
unsigned ByteSum(const unsigned char* P, std::size_t Count) {
  std::size_t I = 0;
  unsigned Sum = 0;
#if defined(__SSE2__)
  if (Count >= 16) {
    const __m128i Zero = _mm_setzero_si128();
    __m128i Wide = Zero;
    for (; I + 16 <= Count; I += 16)
      Wide = _mm_add_epi64(
          Wide, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I)), Zero));
    // The last bytes through the 16 that end with them, the ones already counted masked off.
    alignas(16) static constexpr unsigned char Masks[32] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i Last =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + Count - 16)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(Masks + (Count - I))));
    Wide = _mm_add_epi64(Wide, _mm_sad_epu8(Last, Zero));
    I = Count;
    Sum =
        static_cast<unsigned>(_mm_cvtsi128_si32(Wide) + _mm_cvtsi128_si32(_mm_srli_si128(Wide, 8)));
  }
#else
  constexpr std::uint64_t Lanes = 0x00FF00FF00FF00FFULL;
  std::uint64_t Wide = 0;
  for (; I + 8 <= Count; I += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, P + I, sizeof Word);
    Wide += (Word & Lanes) + ((Word >> 8) & Lanes);
  }
  for (int Lane = 0; Lane < 4; ++Lane)
    Sum += static_cast<unsigned>((Wide >> (16 * Lane)) & 0xFFFF);
#endif
  for (; I < Count; ++I)
    Sum += P[I];
  return Sum & 0xFF;
}

bool KnownType(unsigned char Type) {
  return Type == RawData || Type == RetSvData || Type == GenOut;
}

} // namespace

TStreamCheck::TStreamCheck() {
  Carry_.reserve(MaxPacket);
  Joint_.reserve(2 * MaxPacket);
}

void TStreamCheck::Feed(const unsigned char* Data, std::size_t Size) {
  Summary_.Bytes += static_cast<std::int64_t>(Size);
  if (!Carry_.empty()) {
    // A packet that starts in the carried bytes ends within MaxPacket bytes of its start, so the
    // carried bytes with the block's first MaxPacket bytes settle every packet that starts there.
    const std::size_t Carried = Carry_.size();
    const std::size_t Added = std::min(Size, MaxPacket);
    Joint_.assign(Carry_.begin(), Carry_.end());
    Joint_.insert(Joint_.end(), Data, Data + Added);
    const std::size_t Used = Scan(Joint_.data(), Joint_.size(), Carried, false);
    if (Used < Carried) {
      Carry_.assign(Joint_.begin() + static_cast<std::ptrdiff_t>(Used), Joint_.end());
      return;
    }
    Carry_.clear();
    Data += Used - Carried;
    Size -= Used - Carried;
  }
  const std::size_t Used = Scan(Data, Size, Size, false);
  Carry_.assign(Data + Used, Data + Size);
}

std::size_t TStreamCheck::Scan(const unsigned char* Data, std::size_t Size, std::size_t StopAt,
                               bool AtEnd) {
  std::size_t I = 0;
  while (I < StopAt) {
    if (Data[I] != Stx) {
      const void* Next = std::memchr(Data + I, Stx, StopAt - I);
      const std::size_t At =
          Next ? static_cast<std::size_t>(static_cast<const unsigned char*>(Next) - Data) : StopAt;
      Summary_.Outside += static_cast<std::int64_t>(At - I);
      I = At;
      continue;
    }
    if (Size - I < 4) {
      if (!AtEnd)
        return I;
      Summary_.Outside += 1;
      ++I;
      continue;
    }
    const unsigned char Type = Data[I + 2];
    const std::size_t Length = Data[I + 3];
    if (!KnownType(Type) || Length == 0) {
      Summary_.Outside += 1;
      ++I;
      continue;
    }
    const std::size_t End = I + Length + 6;
    if (End > Size) {
      if (!AtEnd)
        return I;
      Summary_.Outside += 1;
      ++I;
      continue;
    }
    if (Data[End - 1] != Etx) {
      Summary_.Outside += 1;
      ++I;
      continue;
    }
    if (ByteSum(Data + I + 1, Length + 3) != Data[End - 2]) {
      ++Summary_.Damaged;
    } else {
      ++Summary_.Packets;
      Packet(Type, Data + I + 4, Length);
    }
    I = End;
  }
  return I;
}

void TStreamCheck::Packet(unsigned char Type, const unsigned char* Data, std::size_t Length) {
  if (Type == RawData)
    RawPage(Data, Length);
  else if (Type == GenOut)
    GenoutPage(Data, Length);
  else
    ServicePacket(Data, Length);
}

void TStreamCheck::RawPage(const unsigned char* Data, std::size_t Length) {
  const unsigned Page = Length >= 4 ? Data[1] >> 4 : 0;
  const unsigned Pages = Length >= 4 ? Data[1] & 0x0F : 0;
  const bool Valid = Page >= 1 && Page <= Pages;
  const bool Follows = Valid && RawNext_ != 0 && Page == RawNext_ && Pages == RawPages_ &&
                       Data[0] == RawType_ && Data[2] == RawReply_;
  // The first page of the record that just broke, come late, belongs to it: skipped too, so
  // that two pages swapped count as one broken record.
  const bool LateFirst = RawSkipping_ && Length >= 4 && Data[2] == RawBrokenReply_;
  if (Valid && Page == 1 && !LateFirst) {
    // A new record: one that was still waiting for pages broke off.
    if (RawNext_ != 0)
      ++Summary_.Broken;
    RawSkipping_ = false;
    RawType_ = Data[0];
    RawReply_ = Data[2];
    RawPages_ = Pages;
    RawHeadSize_ = 0;
  } else if (!Follows) {
    // A page out of order breaks the record, and the pages after it belong to nothing, up to
    // the next first page; the record counts once.
    if (!RawSkipping_) {
      ++Summary_.Broken;
      RawBrokenReply_ = Length >= 4 ? Data[2] : RawReply_;
    }
    RawSkipping_ = true;
    RawNext_ = 0;
    return;
  }
  // Most first pages hold the whole head: a copy of a fixed size, which the compiler inlines.
  if (RawHeadSize_ == 0 && Length - 4 >= RawHead_.size()) {
    std::memcpy(RawHead_.data(), Data + 4, RawHead_.size());
    RawHeadSize_ = RawHead_.size();
  } else if (RawHeadSize_ < RawHead_.size()) {
    const std::size_t Take = std::min(Length - 4, RawHead_.size() - RawHeadSize_);
    std::memcpy(RawHead_.data() + RawHeadSize_, Data + 4, Take);
    RawHeadSize_ += Take;
  }
  if (Page == RawPages_) {
    RawNext_ = 0;
    RawRecord();
  } else {
    RawNext_ = Page + 1;
  }
}

void TStreamCheck::RawRecord() {
  switch (RawType_) {
  case 0: {
    // GPS observations, led by the receive time in milliseconds of the week.
    const double Ms = RawHeadSize_ >= 17 ? BeDouble(RawHead_.data()) : -1.0;
    if (!std::isfinite(Ms) || Ms < 0.0 || Ms >= static_cast<double>(WeekMs)) {
      ++Summary_.Broken;
      return;
    }
    ++Summary_.GpsEpochs;
    Epoch(std::llround(Ms));
    return;
  }
  case 6:
    ++Summary_.GnssEpochs;
    return;
  case 1:
  case 7:
    ++Summary_.Positions;
    return;
  default:
    ++Summary_.Other;
    return;
  }
}

void TStreamCheck::GenoutPage(const unsigned char* Data, std::size_t Length) {
  const bool Valid = Length >= 3 && Data[1] <= Data[2];
  if (Valid && Data[1] == 0) {
    if (GsofBusy_)
      ++Summary_.Broken;
    GsofSkipping_ = false;
    GsofBusy_ = true;
    GsofTransmission_ = Data[0];
    GsofLast_ = Data[2];
    Gsof_.clear();
  } else if (!Valid || !GsofBusy_ || Data[0] != GsofTransmission_ || Data[1] != GsofNext_ ||
             Data[2] != GsofLast_) {
    if (!GsofSkipping_)
      ++Summary_.Broken;
    GsofSkipping_ = true;
    GsofBusy_ = false;
    return;
  }
  // Bounded by the page count: 256 pages of at most 252 bytes.
  if (Gsof_.size() + Length - 3 <= MaxGsof)
    Gsof_.insert(Gsof_.end(), Data + 3, Data + Length);
  if (Data[1] == GsofLast_) {
    GsofBusy_ = false;
    GsofMessage();
  } else {
    GsofNext_ = Data[1] + 1U;
  }
}

void TStreamCheck::GsofMessage() {
  ++Summary_.Gsof;
  // Its records: type, length, body. Messages 1 (position time) and 16 (current time) start
  // with the milliseconds of the week and the week; 16 says in its ninth byte whether they hold.
  for (std::size_t I = 0; I + 2 <= Gsof_.size();) {
    const unsigned Type = Gsof_[I];
    const std::size_t Length = Gsof_[I + 1];
    const unsigned char* Body = Gsof_.data() + I + 2;
    if (I + 2 + Length > Gsof_.size())
      break;
    const bool Timed = (Type == 1 && Length >= 6) || (Type == 16 && Length >= 9 && (Body[8] & 1));
    if (Timed) {
      const auto Week = static_cast<std::int32_t>(Be16(Body + 4));
      const std::int64_t Ms = Be32(Body);
      if (Week > 0 && Ms < WeekMs)
        WeekSeen(Week, true, Ms);
    }
    I += 2 + Length;
  }
}

void TStreamCheck::ServicePacket(const unsigned char* Data, std::size_t Length) {
  if (Data[0] != 1 || Length < 4) {
    ++Summary_.Other;
    return;
  }
  ++Summary_.Ephemerides;
  const auto Week = static_cast<std::int32_t>(Be16(Data + 2));
  if (Week > 0)
    WeekSeen(Week, false, 0);
}

void TStreamCheck::WeekSeen(std::int32_t Week, bool FromTime, std::int64_t Ms) {
  // A week from a GSOF time is the receiver's own; one from an ephemeris is the ephemeris's,
  // which near the end of a week may already be the next. The first of the best kind counts.
  const bool Better = FromTime && !(HaveEpoch_ ? BaseFromTime_ : PendingFromTime_);
  if (!HaveEpoch_) {
    if (PendingWeek_ < 0 || Better) {
      PendingWeek_ = Week;
      PendingFromTime_ = FromTime;
      PendingMs_ = Ms;
    }
    return;
  }
  if (BaseWeek_ >= 0 && !Better)
    return;
  std::int32_t Index = Rollovers_;
  // A time that is far from the last epoch's lies across a week's end from it.
  if (FromTime && Ms < LastMs_ - HalfWeekMs)
    ++Index;
  else if (FromTime && Ms > LastMs_ + HalfWeekMs)
    --Index;
  BaseWeek_ = Week - Index;
  BaseFromTime_ = FromTime;
}

void TStreamCheck::Epoch(std::int64_t Ms) {
  if (!HaveEpoch_) {
    HaveEpoch_ = true;
    if (PendingWeek_ >= 0) {
      BaseWeek_ = PendingWeek_;
      BaseFromTime_ = PendingFromTime_;
      if (PendingFromTime_ && Ms < PendingMs_ - HalfWeekMs)
        ++BaseWeek_;
      else if (PendingFromTime_ && Ms > PendingMs_ + HalfWeekMs)
        --BaseWeek_;
    }
    LastMs_ = Ms;
    EarliestMs_ = LatestMs_ = Ms;
    return;
  }
  std::int64_t Step = Ms - LastMs_;
  if (Step < -HalfWeekMs) {
    ++Rollovers_;
    Step += WeekMs;
  }
  LastMs_ = Ms;
  const std::int64_t FromWeek0 = Rollovers_ * WeekMs + Ms;
  EarliestMs_ = std::min(EarliestMs_, FromWeek0);
  LatestMs_ = std::max(LatestMs_, FromWeek0);
  if (Step <= 0)
    return;
  for (std::size_t K = 0; K < StepKinds_; ++K)
    if (Steps_[K] == Step) {
      ++StepCounts_[K];
      return;
    }
  if (StepKinds_ < Steps_.size()) {
    Steps_[StepKinds_] = Step;
    StepCounts_[StepKinds_] = 1;
    ++StepKinds_;
  }
}

TStreamSummary TStreamCheck::Finish() {
  Scan(Carry_.data(), Carry_.size(), Carry_.size(), true);
  Carry_.clear();
  // A record or message still waiting for pages was cut off.
  if (RawNext_ != 0)
    ++Summary_.Broken;
  if (GsofBusy_)
    ++Summary_.Broken;
  RawNext_ = 0;
  GsofBusy_ = false;
  if (HaveEpoch_) {
    const auto At = [this](std::int64_t FromWeek0) {
      const auto Weeks = static_cast<std::int32_t>(FromWeek0 / WeekMs);
      return TGpsTime{BaseWeek_ < 0 ? -1 : BaseWeek_ + Weeks, FromWeek0 % WeekMs};
    };
    Summary_.First = At(EarliestMs_);
    Summary_.Last = At(LatestMs_);
    Summary_.SpanMs = LatestMs_ - EarliestMs_;
  }
  // The interval is the most common step between consecutive epochs (the first found of those
  // that come equally often): a gap or a doubled epoch does not change it.
  std::int64_t Most = 0;
  for (std::size_t K = 0; K < StepKinds_; ++K)
    if (StepCounts_[K] > Most) {
      Most = StepCounts_[K];
      Summary_.IntervalMs = Steps_[K];
    }
  return Summary_;
}

std::int64_t StreamStartOf(const std::string& Path) {
  // ".cap" in any letter case, as the file systems where captures are read ignore it.
  if (Path.size() < 4)
    return HeaderSize;
  const std::string_view Ext = std::string_view(Path).substr(Path.size() - 4);
  const bool Capture =
      Ext[0] == '.' && (Ext[1] | 0x20) == 'c' && (Ext[2] | 0x20) == 'a' && (Ext[3] | 0x20) == 'p';
  return Capture ? 0 : HeaderSize;
}

bool CheckStreamFile(const std::string& Path, std::int64_t HeaderBytes, TStreamSummary& Summary,
                     std::string& Error, const std::function<bool()>& Idle) {
  TFileHandle In;
  std::error_code Err;
  if (!In.OpenRead(Path, Err)) {
    Error = "Cannot open '" + Path + "': " + SysErrorText(Err);
    return false;
  }
  TFileInfo Info;
  if (!In.Stat(Info, Err)) {
    Error = "Cannot read '" + Path + "': " + SysErrorText(Err);
    return false;
  }
  if (!Info.IsRegular) {
    Error = "Cannot read '" + Path + "': " +
            SysErrorText(SysError(Info.IsDirectory ? std::errc::is_a_directory
                                                   : std::errc::invalid_argument));
    return false;
  }
  // Blocks that stay in the processor's cache between the read and the check. (A reader thread
  // that overlapped the two was slower on a machine whose other core was busy.)
  constexpr std::size_t BlockSize = std::size_t{128} * 1024;
  const auto Buffer = std::make_unique<unsigned char[]>(BlockSize);
  TStreamCheck Check;
  std::int64_t Skip = HeaderBytes;
  for (;;) {
    const std::int64_t Got = In.ReadFull(Buffer.get(), BlockSize, Err);
    if (Got < 0) {
      Error = "Cannot read '" + Path + "': " + SysErrorText(Err);
      return false;
    }
    const std::int64_t Skipped = std::min(Skip, Got);
    Skip -= Skipped;
    Check.Feed(Buffer.get() + Skipped, static_cast<std::size_t>(Got - Skipped));
    if (static_cast<std::size_t>(Got) < BlockSize)
      break;
    if (Idle && !Idle()) {
      Error = "Interrupted";
      return false;
    }
  }
  Summary = Check.Finish();
  return true;
}
