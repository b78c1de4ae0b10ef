// The kinds of vehicle ("wagon") that orders ask for and drivers register: the 61 offered
// types with their icons, and their localized names and descriptions.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <span>

class AppLocalizations;

struct WagonTypeOption {
    QStringView id;     // lower snake case, as the backend stores it
    QStringView icon;   // one emoji; decoration only (several types share one)
};

// One type as the pickers and filter chips show it.
struct LocalizedWagonType {
    QString id;
    QString name;
    QString description;
    QString icon;
};

// The words of an id: every "_" a blank, every word's first letter upper-cased, the blanks
// kept as they are (a doubled "_" leaves two).
QString wagonIdWords(const QString &id);

class WagonTypesCatalog {
public:
    WagonTypesCatalog() = delete;

    // The 61 types, in the order the pickers offer them.
    static std::span<const WagonTypeOption> options();
    // Whether `id` (exactly as written) is a type of the catalog.
    static bool contains(QStringView id);

    // Every type with its name and description in the language of `lookup`; without a lookup,
    // readable names made from the ids and the ids as descriptions.
    static QList<LocalizedWagonType> localized(const AppLocalizations *lookup);
    // A readable label without translation: "swap_body" gives "Swap Body", "" gives "Refrigerated".
    static QString englishLabel(const QString &id);
};
