#pragma once
// What the stream check found, in words: the converter's line, the list's short form, a GPS
// time.

#include <string>

#include "StreamCheck.h"
#include "uUtility.h"

// The check's words: "Trimble stream: 132 GPS observation epochs (RT17), 2014-07-06 08:37:45 to
// 09:10:30 GPS, every 15 s; 12 ephemerides; no damage", or "no Trimble packets", with the other
// kinds and each kind of damage where there are any. Numbers with Settings' separators.
std::string StreamSummaryText(const TStreamSummary& Summary, const TFormatSettings& Settings = {});

// The short form for a list's row: whether the stream is whole, damaged or absent first, then
// the observation epochs' count, their span and their kind: "whole: 132 epochs, 32 min 45 s,
// RT17", "damaged: no epochs", "absent: no Trimble data".
std::string StreamShortText(const TStreamSummary& Summary, const TFormatSettings& Settings = {});

// A GPS time as "2014-07-06 08:37:45" (".250" after the seconds when they are not whole).
std::string GpsTimeText(const TGpsTime& Time, const TFormatSettings& Settings = {});
