#pragma once

#include <QString>

#include "recognition.h"

namespace brellion {

// A kind in the user's language: "phone", "media player", ...; "unknown" for Unknown.
QString KindText(EKind kind);
// What the name dialog offers for "recognise it": "Automatic (phone, 80 %)".
QString AutomaticKindText(const TRecognition& recognised);
// The kind with the system where one is known: "phone (Android 14)"; empty for an unknown kind.
QString KindWithSystem(const TRecognition& recognition);
// A reason in the user's language: "DHCP vendor class android-dhcp-13 — phone, Android 13".
QString ReasonText(const TReason& reason);

}  // namespace brellion
