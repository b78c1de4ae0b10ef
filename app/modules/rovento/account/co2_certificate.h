// The CO₂ certificate: one A4 page (points) of the driver's recorded months among the last 12,
// drawn on `QPdfWriter` in DejaVu Sans, which has every character the texts hold (the
// subscript two, the middle dot, the en dash, the copyright sign). Built in memory; nothing is
// stored or sent.
#pragma once

#include "modules/rovento/account/mileage_rules.h"

#include <QByteArray>
#include <QDate>

namespace Co2Certificate {

inline constexpr double pageWidth = 595.28;
inline constexpr double pageHeight = 841.89;

// The PDF of `figures` (which hold at least one month), issued on `issued`, its labels in the
// current language.
QByteArray render(const MileageRules::CertificateFigures &figures, const QDate &issued);

} // namespace Co2Certificate
