#pragma once
// The stream check: what a capture's stream (an HCN file's payload) holds, read once from front
// to back in blocks of any size, in a few kilobytes of memory whatever its length. It finds the
// Trimble packets and their kinds, the damage (packets with a wrong checksum, records whose pages
// do not follow each other, bytes outside any packet) and the span of the GPS observation epochs
// in GPS time, without decoding the observations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "uUtility.h"

// A moment in GPS time: the week (-1 when the stream never said it) and the milliseconds into it.
struct TGpsTime {
  std::int32_t Week = -1;
  std::int64_t Ms = 0;

  bool operator==(const TGpsTime&) const = default;
};

// What a stream holds.
struct TStreamSummary {
  std::int64_t Bytes = 0;   // the stream's length
  std::int64_t Packets = 0; // whole packets (ETX and checksum in place) of the known types

  // Records and packets by kind.
  std::int64_t GpsEpochs = 0;   // RAWDATA records of type 0, GPS observations ("RT17")
  std::int64_t GnssEpochs = 0;  // RAWDATA records of type 6, all systems ("RT27")
  std::int64_t Positions = 0;   // RAWDATA records of types 1 and 7
  std::int64_t Ephemerides = 0; // RETSVDATA packets of subtype 1, GPS ephemerides
  std::int64_t Gsof = 0;        // GENOUT (GSOF) messages, all pages together
  std::int64_t Other = 0;       // event marks, other records, other RETSVDATA packets

  // Damage.
  std::int64_t Damaged = 0; // packets whose ETX is in place but whose checksum is wrong
  std::int64_t Broken = 0;  // records or GSOF messages whose pages do not follow each other
  std::int64_t Outside = 0; // bytes that belong to no packet

  // The earliest and latest GPS observation epoch (valid when GpsEpochs > 0; in a stream in
  // order the first and the last), and the interval between epochs in milliseconds (0 with
  // fewer than two epochs).
  TGpsTime First;
  TGpsTime Last;
  std::int64_t IntervalMs = 0;
  // From the earliest epoch to the latest, known with or without the week.
  std::int64_t SpanMs = 0;

  // The stream holds Trimble packets.
  bool IsTrimble() const { return Packets > 0; }
  // A Trimble stream without any damage.
  bool IsWhole() const { return IsTrimble() && Damaged == 0 && Broken == 0 && Outside == 0; }

  bool operator==(const TStreamSummary&) const = default;
};

// The check, fed with the stream's bytes in blocks of any size (the summary is the same however
// the stream is split), then finished once.
class TStreamCheck {
public:
  TStreamCheck();
  void Feed(const unsigned char* Data, std::size_t Size);
  // The summary; the bytes still held (a packet cut off at the end) count as outside packets.
  TStreamSummary Finish();

  // The longest packet: STX, status, type, length, 255 data bytes, checksum, ETX.
  static constexpr std::size_t MaxPacket = 261;

private:
  // Handles the packets that start in Data before StopAt; returns where it stopped: StopAt or
  // beyond (after a packet that began before it), or earlier when a packet there needs bytes
  // past Size, which only AtEnd says will never come.
  std::size_t Scan(const unsigned char* Data, std::size_t Size, std::size_t StopAt, bool AtEnd);
  void Packet(unsigned char Type, const unsigned char* Data, std::size_t Length);
  void RawPage(const unsigned char* Data, std::size_t Length);
  void RawRecord();
  void GenoutPage(const unsigned char* Data, std::size_t Length);
  void GsofMessage();
  void ServicePacket(const unsigned char* Data, std::size_t Length);
  void Epoch(std::int64_t Ms);
  void WeekSeen(std::int32_t Week, bool FromTime, std::int64_t Ms);

  TStreamSummary Summary_;

  // The bytes of a block's last packet that had not all arrived, and the joint buffer in which
  // they meet the next block's first bytes.
  std::vector<unsigned char> Carry_;
  std::vector<unsigned char> Joint_;

  // The RAWDATA record being put together: its type, reply number, page count, the next page
  // expected (0: none), and the first bytes of its data (all the check reads of a record).
  unsigned char RawType_ = 0;
  unsigned char RawReply_ = 0;
  unsigned RawPages_ = 0;
  unsigned RawNext_ = 0;
  bool RawSkipping_ = false; // a record broke: its later pages are skipped up to the next page 1
  unsigned char RawBrokenReply_ = 0; // the reply number of the record that broke
  std::array<unsigned char, 17> RawHead_{};
  std::size_t RawHeadSize_ = 0;

  // The GSOF message being put together (at most 256 pages of 252 bytes).
  std::vector<unsigned char> Gsof_;
  unsigned char GsofTransmission_ = 0;
  unsigned GsofNext_ = 0; // the next page index expected, with GsofBusy_
  unsigned GsofLast_ = 0;
  bool GsofBusy_ = false;
  bool GsofSkipping_ = false;

  // The epochs' weeks, counted from the first epoch's (a receive time that goes back by more
  // than half a week starts the next week), and the first epoch's week once the stream says it.
  bool HaveEpoch_ = false;
  std::int64_t LastMs_ = 0;
  std::int32_t Rollovers_ = 0;
  std::int32_t BaseWeek_ = -1;
  bool BaseFromTime_ = false; // BaseWeek_ came with a time of week (GSOF), not an ephemeris
  // A week said before the first epoch, settled when that epoch comes.
  std::int32_t PendingWeek_ = -1;
  bool PendingFromTime_ = false;
  std::int64_t PendingMs_ = 0;
  // The earliest and the latest epoch, in milliseconds from the start of the first epoch's
  // week: an epoch may come out of order.
  std::int64_t EarliestMs_ = 0;
  std::int64_t LatestMs_ = 0;

  // The differences between consecutive epochs and how often each came (the first ones found,
  // so that the memory stays bounded).
  std::array<std::int64_t, 32> Steps_{};
  std::array<std::int64_t, 32> StepCounts_{};
  std::size_t StepKinds_ = 0;
};

// The check of the file Path, whose first HeaderBytes bytes are skipped (an HCN file's header;
// 0 for a capture). Idle is asked after each block whether to go on (empty: always). False with
// Error ("<Action> '<Path>': <reason>") when the file cannot be read or Idle stopped it.
bool CheckStreamFile(const std::string& Path, std::int64_t HeaderBytes, TStreamSummary& Summary,
                     std::string& Error, const std::function<bool()>& Idle = {});

// Where the stream of the file Path starts: a capture (named *.cap) is all stream, an HCN file's
// stream follows its header.
std::int64_t StreamStartOf(const std::string& Path);
