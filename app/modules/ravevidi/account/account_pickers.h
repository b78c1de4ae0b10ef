// The pickers the personal editor opens over itself: business size, country, dial code and
// birthdate. Each opens as a sheet on `context` and calls `onPicked` with the choice once the
// sheet has closed with one, while `context` exists; closing it otherwise changes nothing.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace AccountPickers {

using OnPicked = std::function<void(const QString &choice)>;

// The five sizes; the current one inverted with a check mark. Hides the navigation meanwhile.
void showSizePicker(QWidget *context, const QString &current, OnPicked onPicked);
// The 31 countries with their flags; the current one inverted with a check mark. Hides the
// navigation meanwhile.
void showCountryPicker(QWidget *context, const QString &current, OnPicked onPicked);
// The dial-code table; every row with the current code marked (US and Canada share "+1").
void showDialCodePicker(QWidget *context, const QString &current, OnPicked onPicked);
// A calendar from 1 January 1900 to today, starting at the field's date (else 1 January 25
// years back); "Done" gives the chosen date as "yyyy-MM-dd".
void showBirthdatePicker(QWidget *context, const QString &field, OnPicked onPicked);

} // namespace AccountPickers
