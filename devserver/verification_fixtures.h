// Pictures for trying the sign-up's capture without a camera or a real document: an identity
// card and a driving licence (front and back) and a face, drawn from shapes alone (no text, no
// person's data). scripts/run.sh points the application's picture-file camera at them.
#pragma once

#include <QString>

namespace VerificationFixtures {

// Writes id_front.jpg, id_back.jpg, license_front.jpg, license_back.jpg and selfie.jpg into
// `folder` (made when missing). False, with `error` set, when one cannot be written.
bool draw(const QString &folder, QString *error);

} // namespace VerificationFixtures
