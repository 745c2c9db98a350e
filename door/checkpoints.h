#pragma once
// The door's checkpoints: every step of the door after driver start-up runs under one of these
// numbers. The error trap decides by the checkpoint in whose step an error occurred, and the error
// report prints it, so a SysOp can tell where a call failed.

namespace kivot::door::checkpoint {

inline constexpr int kNone = 0;             // before the first checkpoint
inline constexpr int kConfig = 10;          // loading KIVOT.CFG
inline constexpr int kListing = 30;         // HEADER.ANS, show page, refresh up to each entry
inline constexpr int kActivity = 20;        // an occupied node's activity file
inline constexpr int kStatusCode = 25;      // its status text from the node status code
inline constexpr int kOccupiedValues = 26;  // its other values
inline constexpr int kLabel = 40;           // a free node's label file
inline constexpr int kWaitingForCall = 45;  // "Waiting For A Call"
inline constexpr int kFreeValues = 46;      // drawing, prompt, waiting, dispatch
inline constexpr int kSendActivity = 50;    // sending: the own activity file
inline constexpr int kSending = 56;         // sending: everything else
inline constexpr int kMessageFile = 60;     // the own online message file
inline constexpr int kRefresh = 65;         // no messages: refresh
inline constexpr int kReadActivity = 70;    // reading: the own activity file
inline constexpr int kReading = 76;         // reading: everything else

}  // namespace kivot::door::checkpoint
