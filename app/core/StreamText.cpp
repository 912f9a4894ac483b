// The stream check's words.

#include "StreamText.h"

namespace {

// "2014-07-06" and "08:37:45" (with ".25" when the seconds are not whole) of a GPS time.
struct TDateAndTime {
  std::string Date;
  std::string Time;
};

// Holds for 0 to 99 only: at 100 the first character would be ':', the one after '9'.
std::string TwoDigits(std::int64_t Value) {
  return std::string(1, static_cast<char>('0' + Value / 10)) + static_cast<char>('0' + Value % 10);
}

// Seconds from milliseconds: "15", "0.2", "30,265.5", with Settings' separators.
std::string SecondsText(std::int64_t Ms, const TFormatSettings& Settings) {
  std::string Text = FormatGroupedInt(Ms / 1000, Settings);
  if (Ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: 50 ms gives "1050", then "050", and ".05" once the
    // trailing zero is gone.
    std::string Fraction = std::to_string(1000 + Ms % 1000).substr(1);
    // Ms % 1000 is not zero here, so there is a digit other than '0' to stop at.
    Fraction.erase(Fraction.find_last_not_of('0') + 1);
    Text += Settings.DecimalSeparator + Fraction;
  }
  return Text;
}

// Needs a known week, with Time.Ms counted from that week's start; SpanText checks for a negative
// week before it calls this.
TDateAndTime DateAndTime(const TGpsTime& Time, const TFormatSettings& Settings) {
  // Days since 1970 to the civil date (H. Hinnant's days_from_civil, inverted); the GPS weeks
  // start on 1980-01-06, day 3,657.
  const std::int64_t Days = 3657 + std::int64_t{Time.Week} * 7 + Time.Ms / 86400000;
  // Counts from 0000-03-01 instead, so that a leap day comes last in its year. Week 1800 with Ms 0
  // is day 16,257, giving Z 735,725, Era 5 and Doe 5,240.
  const std::int64_t Z = Days + 719468;
  // Division truncates toward zero; the shift by 146096 makes it round down for a negative Z,
  // which keeps Doe within 0 to 146096.
  const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const std::int64_t Doe = Z - Era * 146097;
  // Takes out the leap days before dividing by 365: (5,240 - 3) / 365 is year 14 of the era, and
  // Doy becomes 127.
  const std::int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const std::int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  // Months count from March as 0: Doy 127 gives Mp 4, which is July, and Day 6.
  const std::int64_t Mp = (5 * Doy + 2) / 153;
  const std::int64_t Day = Doy - (153 * Mp + 2) / 5 + 1;
  const std::int64_t Month = Mp < 10 ? Mp + 3 : Mp - 9;
  // January and February end a year that began in March, so they belong to the next calendar year.
  const std::int64_t Year = Yoe + Era * 400 + (Month <= 2 ? 1 : 0);
  const std::int64_t InDay = Time.Ms % 86400000;
  const std::int64_t Seconds = InDay / 1000 % 60;
  std::string Clock =
      TwoDigits(InDay / 3600000) + ":" + TwoDigits(InDay / 60000 % 60) + ":" + TwoDigits(Seconds);
  // Keeps "08:37:" and writes the seconds anew with their fraction. SecondsText does not pad, so
  // 5.25 s needs the "0" to read "05.25".
  if (InDay % 1000 != 0)
    Clock = Clock.substr(0, 6) + (Seconds < 10 ? "0" : "") +
            SecondsText(Seconds * 1000 + InDay % 1000, Settings);
  return {std::to_string(Year) + "-" + TwoDigits(Month) + "-" + TwoDigits(Day), Clock};
}

// "132 GPS observation epochs", "1 ephemeris".
std::string Counted(std::int64_t Count, const std::string& One, const std::string& Many,
                    const TFormatSettings& Settings) {
  return FormatGroupedInt(Count, Settings) + " " + (Count == 1 ? One : Many);
}

std::string DamageText(const TStreamSummary& S, const TFormatSettings& Settings) {
  std::string Text;
  // The separator depends on what Text already holds, so whichever kind of damage comes first gets
  // no comma.
  const auto Add = [&Text](const std::string& Part) { Text += (Text.empty() ? "" : ", ") + Part; };
  if (S.Damaged > 0)
    Add(Counted(S.Damaged, "damaged packet", "damaged packets", Settings));
  if (S.Broken > 0)
    Add(Counted(S.Broken, "broken record", "broken records", Settings));
  if (S.Outside > 0)
    Add(Counted(S.Outside, "byte outside packets", "bytes outside packets", Settings));
  return Text.empty() ? "no damage" : Text;
}

// "2014-07-06 08:37:45 to 09:10:30 GPS", or the times of week when the week is unknown.
std::string SpanText(const TStreamSummary& S, const TFormatSettings& Settings) {
  // A negative week means that only the time of week is known, so no date can be worked out.
  if (S.First.Week < 0) {
    std::string Text = "time of week " + SecondsText(S.First.Ms, Settings) + " s";
    if (S.GpsEpochs > 1)
      Text += " to " + SecondsText(S.Last.Ms, Settings) + " s";
    return Text + ", date unknown (week not in the stream)";
  }
  const TDateAndTime First = DateAndTime(S.First, Settings);
  std::string Text = First.Date + " " + First.Time;
  if (S.GpsEpochs > 1) {
    const TDateAndTime Last = DateAndTime(S.Last, Settings);
    // The second date appears only when the span crosses midnight: "2014-07-06 23:59:45 to
    // 2014-07-07 00:00:15 GPS".
    Text += " to " + (Last.Date == First.Date ? Last.Time : Last.Date + " " + Last.Time);
  }
  return Text + " GPS";
}

// "32 min 45 s", "2 h 5 min", "45 s".
std::string DurationText(std::int64_t Ms, const TFormatSettings& Settings) {
  // Larger units drop the smaller ones: 7,545 s reads "2 h 5 min" without its 45 s. Fractions show
  // only below a minute, as in "45.5 s".
  const std::int64_t Seconds = Ms / 1000;
  if (Seconds >= 3600)
    return FormatGroupedInt(Seconds / 3600, Settings) + " h " + std::to_string(Seconds / 60 % 60) +
           " min";
  if (Seconds >= 60)
    return std::to_string(Seconds / 60) + " min " + std::to_string(Seconds % 60) + " s";
  return SecondsText(Ms, Settings) + " s";
}

} // namespace

std::string GpsTimeText(const TGpsTime& Time, const TFormatSettings& Settings) {
  const TDateAndTime Parts = DateAndTime(Time, Settings);
  return Parts.Date + " " + Parts.Time;
}

// Collects the parts in a fixed order, epochs first and damage last, and joins them at the end, so
// a kind with a zero count leaves no stray separator.
std::string StreamSummaryText(const TStreamSummary& S, const TFormatSettings& Settings) {
  // Without a single whole packet a "damaged" one is most likely noise that looks like a frame.
  if (!S.IsTrimble())
    return S.Bytes == 0 ? "no Trimble packets (the stream is empty)" : "no Trimble packets";
  std::vector<std::string> Parts;
  if (S.GpsEpochs > 0) {
    std::string Part =
        Counted(S.GpsEpochs, "GPS observation epoch", "GPS observation epochs", Settings) +
        " (RT17), " + SpanText(S, Settings);
    if (S.IntervalMs > 0)
      Part += ", every " + SecondsText(S.IntervalMs, Settings) + " s";
    Parts.push_back(Part);
  }
  if (S.GnssEpochs > 0)
    Parts.push_back(
        Counted(S.GnssEpochs, "GNSS observation epoch", "GNSS observation epochs", Settings) +
        " (RT27)");
  // From here on Parts[0] speaks of epochs, found or not; the size test for other records below
  // relies on that.
  if (Parts.empty())
    Parts.emplace_back("no observation epochs");
  if (S.Ephemerides > 0)
    Parts.push_back(Counted(S.Ephemerides, "ephemeris", "ephemerides", Settings));
  if (S.Positions > 0)
    Parts.push_back(Counted(S.Positions, "position", "positions", Settings));
  if (S.Gsof > 0)
    Parts.push_back(Counted(S.Gsof, "GSOF message", "GSOF messages", Settings));
  // The rest (event marks, almanacs, ION/UTC) is named only when there is nothing else.
  if (Parts.size() == 1 && S.GpsEpochs + S.GnssEpochs == 0 && S.Other > 0)
    Parts.push_back(Counted(S.Other, "other record", "other records", Settings));
  Parts.push_back(DamageText(S, Settings));
  std::string Text = "Trimble stream: ";
  for (std::size_t I = 0; I < Parts.size(); ++I)
    Text += (I == 0 ? "" : "; ") + Parts[I];
  return Text;
}

std::string StreamShortText(const TStreamSummary& S, const TFormatSettings& Settings) {
  if (!S.IsTrimble())
    return S.Bytes == 0 ? "absent: empty stream" : "absent: no Trimble data";
  const std::string Whole = S.IsWhole() ? "whole: " : "damaged: ";
  if (S.GpsEpochs == 0 && S.GnssEpochs == 0)
    return Whole + "no epochs";
  // At least one count is above zero after the return above, so the last case can only be RT27.
  const std::string Kind = S.GpsEpochs > 0 && S.GnssEpochs > 0 ? "RT17 + RT27"
                           : S.GpsEpochs > 0                   ? "RT17"
                                                               : "RT27";
  std::string Text =
      Whole + Counted(S.GpsEpochs + S.GnssEpochs, "epoch", "epochs", Settings) + ", ";
  // The duration goes with GPS epochs only; a stream with GNSS epochs alone reads "whole: 40
  // epochs, RT27".
  if (S.GpsEpochs > 0)
    Text += DurationText(S.SpanMs, Settings) + ", ";
  return Text + Kind;
}
