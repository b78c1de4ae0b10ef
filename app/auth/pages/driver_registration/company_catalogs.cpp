/*
 * Answers questions about a company's country, given its English name: the states and what they
 * are called, the dial code, the default choices, the legal structures and the flags. The answers
 * come from constant tables; the country and dial code lists are converted once and kept, while
 * states, labels and legal structures are made anew on each call. A name that is not in the table
 * does not fail: states, label, dial code and flag fall back to those of the United States, but
 * the legal structures to the general European list. Row order carries meaning, because the first
 * row serves as fallback and the first legal structure as default.
 */
#include "auth/pages/driver_registration/company_catalogs.h"

#include "shared/services/app_localizations.h"

#include <array>
#include <span>

namespace {

// One entry of a legal-structure list: a fixed text, or the English text of a translation key.
struct CatalogLegalEntry {
    // UTF-8, shown as it stands when there is no key, else the fallback handed to the translation.
    const char *text;
    // Left null by entries written with a text alone, such as {"LLC"}; those read the same in
    // every language.
    const char16_t *key = nullptr;
};

// Shared by the lists that offer "Sole Proprietorship", so they all use one translation. The
// British and Irish lists say "Sole Trader" and have a key of their own.
constexpr const char16_t *soleKey = u"soleProprietorship";

// In this and the following lists the order is the order of the choices, and the first entry is
// what `defaultLegalStructure` returns: "LLC" here. Moving another entry to the front changes the
// default for that country. None of the first entries has a key, so the defaults do not depend on
// the language.
const CatalogLegalEntry usLegal[] = {{"LLC"}, {"Corporation", u"corporation"}, {"Sole Proprietorship", soleKey},
                                     {"Partnership", u"partnershipLabel"}, {"S Corporation"}, {"C Corporation"}};
// Forms with a local abbreviation stay fixed text, with the English meaning in brackets; here only
// the last of the six entries is translated.
const CatalogLegalEntry canadianLegal[] = {{"Inc. (Incorporated)"}, {"Ltd. (Limited)"}, {"Corp. (Corporation)"},
                                           {"LP (Limited Partnership)"}, {"GP (General Partnership)"},
                                           {"Sole Proprietorship", soleKey}};
const CatalogLegalEntry mexicanLegal[] = {{"S.A. de C.V. (Corporation)"}, {"S. de R.L. de C.V. (LLC)"},
                                          {"S.A.S. (Simplified Corp.)"}, {"S.C. (Civil Society)"},
                                          {"Sole Proprietorship", soleKey}};
// The key must go with its text: "Sole Trader" has `soleTrader`, not `soleKey`, or a translated
// list would show the other term.
const CatalogLegalEntry ukLegal[] = {{"Ltd"}, {"PLC"}, {"Sole Trader", u"soleTrader"},
                                     {"Partnership", u"partnershipLabel"}, {"LLP"}};
const CatalogLegalEntry germanLegal[] = {{"GmbH (Limited Liability)"}, {"UG (Mini GmbH)"},
                                         {"Sole Proprietorship", soleKey}, {"GbR (Civil Partnership)"},
                                         {"OHG (General Partnership)"}, {"KG (Limited Partnership)"},
                                         {"AG (Corporation)"}, {"Freelancer", u"freelancer"}};
const CatalogLegalEntry austrianLegal[] = {{"GmbH (Limited Liability)"}, {"Sole Proprietorship", soleKey},
                                           {"OG (General Partnership)"}, {"KG (Limited Partnership)"},
                                           {"AG (Corporation)"}, {"GesbR (Civil Partnership)"},
                                           {"Freelancer", u"freelancer"}};
const CatalogLegalEntry swissLegal[] = {{"GmbH (Limited Liability)"}, {"AG (Corporation)"},
                                        {"Sole Proprietorship", soleKey},
                                        {"General Partnership", u"generalPartnership"},
                                        {"Limited Partnership", u"limitedPartnership"},
                                        {"Cooperative", u"cooperative"}, {"Freelancer", u"freelancer"}};
const CatalogLegalEntry belgianLegal[] = {{"BV/SPRL (Limited Liability)"}, {"NV/SA (Corporation)"},
                                          {"VOF/SNC (General Partnership)"}, {"Sole Proprietorship", soleKey},
                                          {"Cooperative", u"cooperative"}, {"Freelancer", u"freelancer"}};
const CatalogLegalEntry czechLegal[] = {{"s.r.o. (Limited Liability)"}, {"a.s. (Corporation)"},
                                        {"k.s. (Limited Partnership)"}, {"v.o.s. (General Partnership)"},
                                        {"Sole Proprietorship", soleKey}};
const CatalogLegalEntry danishLegal[] = {{"ApS (Limited Liability)"}, {"A/S (Corporation)"},
                                         {"I/S (General Partnership)"}, {"K/S (Limited Partnership)"},
                                         {"Sole Proprietorship", soleKey}};
const CatalogLegalEntry finnishLegal[] = {{"Oy (Ltd)"}, {"Oyj (PLC)"}, {"Ky (Limited Partnership)"},
                                          {"Ay (General Partnership)"}, {"Sole Proprietorship", soleKey},
                                          {"Freelancer", u"freelancer"}};
// No entry has a key, so the French list is the same in every language.
const CatalogLegalEntry frenchLegal[] = {{"SARL (Limited Liability)"}, {"SAS (Simplified Corp)"},
                                         {"SA (Corporation)"}, {"EURL (Single-Member LLC)"}, {"Auto-entrepreneur"},
                                         {"SCI (Property Company)"}, {"SNC (General Partnership)"}};
const CatalogLegalEntry greekLegal[] = {{"IKE (Limited Liability)"}, {"AE (Corporation)"},
                                        {"OE (General Partnership)"}, {"EE (Limited Partnership)"},
                                        {"Sole Proprietorship", soleKey}, {"Freelancer", u"freelancer"}};
const CatalogLegalEntry hungarianLegal[] = {{"Kft. (Limited Liability)"}, {"Zrt. / Rt. (Corporation)"},
                                            {"Bt. (Limited Partnership)"}, {"Kkt. (General Partnership)"},
                                            {"Sole Proprietorship", soleKey}};
const CatalogLegalEntry irishLegal[] = {{"Ltd"}, {"PLC"}, {"LLP"}, {"Sole Trader", u"soleTrader"},
                                        {"Partnership", u"partnershipLabel"}};
const CatalogLegalEntry italianLegal[] = {{"S.r.l. (Limited Liability)"}, {"S.p.A. (Corporation)"},
                                          {"S.a.s. (Limited Partnership)"}, {"S.n.c. (General Partnership)"},
                                          {"Sole Proprietorship", soleKey}, {"Freelancer", u"freelancer"}};
// "ZZP (Freelancer)" is fixed text, unlike the plain "Freelancer" of other lists, which is
// translated.
const CatalogLegalEntry dutchLegal[] = {{"B.V. (Limited Liability)"}, {"N.V. (Corporation)"},
                                        {"Sole Proprietorship", soleKey}, {"V.O.F. (General Partnership)"},
                                        {"C.V. (Limited Partnership)"},
                                        {"Professional Partnership", u"professionalPartnership"},
                                        {"ZZP (Freelancer)"}};
const CatalogLegalEntry polishLegal[] = {{"Sp. z o.o. (Limited Liability)"}, {"S.A. (Corporation)"},
                                         {"Sole Proprietorship", soleKey},
                                         {"General Partnership", u"generalPartnership"},
                                         {"Limited Partnership", u"limitedPartnership"},
                                         {"Professional Partnership", u"professionalPartnership"}};
const CatalogLegalEntry portugueseLegal[] = {{"Lda. (Limited Liability)"}, {"S.A. (Corporation)"},
                                             {"Sole Proprietorship", soleKey}, {"SNC (General Partnership)"},
                                             {"Cooperative", u"cooperative"}, {"Freelancer", u"freelancer"}};
// "PFA (Sole / Freelancer)" stands for both kinds in one fixed entry, so neither `soleKey` nor the
// freelancer key appears; only "Cooperative" is translated.
const CatalogLegalEntry romanianLegal[] = {{"SRL (Limited Liability)"}, {"SA (Corporation)"},
                                           {"PFA (Sole / Freelancer)"}, {"II (Individual Enterprise)"},
                                           {"Cooperative", u"cooperative"}};
const CatalogLegalEntry spanishLegal[] = {{"S.L. (Limited Liability)"}, {"S.A. (Corporation)"}, {"Self-Employed"},
                                          {"S.L.U. (Single-Member LLC)"}, {"Cooperative", u"cooperative"},
                                          {"Civil Partnership", u"civilPartnership"}};
const CatalogLegalEntry swedishLegal[] = {{"AB (Aktiebolag / Corporation)"}, {"HB (General Partnership)"},
                                          {"KB (Limited Partnership)"}, {"EF (Economic Association)"},
                                          {"Sole Proprietorship", soleKey}};
// Used in two ways: ten countries without a list of their own point to it, and `legalStructures`
// returns it for an unknown country. An edit here therefore reaches all of them.
const CatalogLegalEntry euGenericLegal[] = {{"Ltd. (Limited Liability)"}, {"Corporation / SA"},
                                            {"Sole Proprietorship", soleKey}, {"Partnership", u"partnershipLabel"},
                                            {"Cooperative", u"cooperative"}, {"Freelancer", u"freelancer"}};

// One row of the country table. `states` is the list in picker order, split at '|'. The state
// label is a translation key when `stateLabelKey` is set, else the fixed English `stateLabel`.
struct CatalogCountryRow {
    // The lookup key, compared exactly with what the caller passes, and also the name `countries`
    // hands out. It is not translated, so a name taken from that list finds its row again.
    const char *name;
    // Two ASCII capitals, from which `flagOf` makes the flag.
    const char *iso;
    // Needs a row with the same text in `dialRows`, otherwise `dialCodeFlag` shows the flag of the
    // first row for it.
    const char *dialCode;
    // UTF-8 like the names; the source must stay in that encoding for "Zürich" or "Łódzkie" to
    // come out right.
    const char *states;
    const char16_t *stateLabelKey;
    // Also the fallback passed to the translation when there is a key, so it is filled in either
    // way.
    const char *stateLabel;
    // Has to match one entry of `states` letter for letter. It is kept apart because it need not
    // be the first: Germany's "Bayern" is second, Portugal's "Lisboa" eleventh.
    const char *defaultState;
    // A view that owns nothing; it points at the arrays above, which live as long as the program.
    // It must not be empty, since `defaultLegalStructure` takes the first entry without a check.
    std::span<const CatalogLegalEntry> legal;
};

// Named because it is needed both in the rows and in `stateLabel` for a country without a row.
constexpr const char16_t *stateFieldKey = u"stateField";

// The United States must stay first: `statesOf` and `countryFlag` fall back to the first row, and
// the fixed fallbacks in `defaultPhoneCode`, `defaultState` and `stateLabel` repeat its values.
// The string pieces of a state list are joined by the compiler, so each piece but the last has to
// end in '|'; without it "Idaho" and "Illinois" would become one state, and a doubled '|' would
// give an empty one.
const CatalogCountryRow countryRows[] = {
    {"United States", "US", "+1",
     "Alabama|Alaska|Arizona|Arkansas|California|Colorado|Connecticut|Delaware|Florida|Georgia|Hawaii|Idaho|"
     "Illinois|Indiana|Iowa|Kansas|Kentucky|Louisiana|Maine|Maryland|Massachusetts|Michigan|Minnesota|"
     "Mississippi|Missouri|Montana|Nebraska|Nevada|New Hampshire|New Jersey|New Mexico|New York|North Carolina|"
     "North Dakota|Ohio|Oklahoma|Oregon|Pennsylvania|Rhode Island|South Carolina|South Dakota|Tennessee|Texas|"
     "Utah|Vermont|Virginia|Washington|West Virginia|Wisconsin|Wyoming",
     stateFieldKey, "State Field", "California", usLegal},
    {"Canada", "CA", "+1",
     "Alberta|British Columbia|Manitoba|New Brunswick|Newfoundland and Labrador|Nova Scotia|Ontario|"
     "Prince Edward Island|Quebec|Saskatchewan|Northwest Territories|Nunavut|Yukon",
     nullptr, "Province / Territory", "Ontario", canadianLegal},
    {"Mexico", "MX", "+52",
     "Aguascalientes|Baja California|Baja California Sur|Campeche|Chiapas|Chihuahua|Ciudad de México|Coahuila|"
     "Colima|Durango|Guanajuato|Guerrero|Hidalgo|Jalisco|México|Michoacán|Morelos|Nayarit|Nuevo León|Oaxaca|"
     "Puebla|Querétaro|Quintana Roo|San Luis Potosí|Sinaloa|Sonora|Tabasco|Tamaulipas|Tlaxcala|Veracruz|"
     "Yucatán|Zacatecas",
     stateFieldKey, "State Field", "Ciudad de México", mexicanLegal},
    {"United Kingdom", "GB", "+44", "England|Scotland|Wales|Northern Ireland", u"country", "Country", "England",
     ukLegal},
    {"Switzerland", "CH", "+41",
     "Zürich|Bern|Luzern|Uri|Schwyz|Obwalden|Nidwalden|Glarus|Zug|Freiburg|Solothurn|Basel-Stadt|"
     "Basel-Landschaft|Schaffhausen|Appenzell Ausserrhoden|Appenzell Innerrhoden|St. Gallen|Graubünden|Aargau|"
     "Thurgau|Tessin|Waadt|Wallis|Neuenburg|Genf|Jura",
     nullptr, "Canton", "Zürich", swissLegal},
    {"Austria", "AT", "+43",
     "Wien|Niederösterreich|Oberösterreich|Salzburg|Tirol|Vorarlberg|Kärnten|Steiermark|Burgenland",
     stateFieldKey, "State Field", "Wien", austrianLegal},
    {"Belgium", "BE", "+32", "Brussels Capital Region|Flemish Region|Walloon Region", nullptr, "Region",
     "Brussels Capital Region", belgianLegal},
    {"Bulgaria", "BG", "+359",
     "Sofia|Plovdiv|Varna|Burgas|Ruse|Stara Zagora|Pleven|Sliven|Dobrich|Shumen|Montana|Vidin|Lovech|Gabrovo|"
     "Blagoevgrad|Pazardzhik|Pernik|Haskovo|Yambol|Smolyan|Kyustendil|Targovishte|Razgrad|Silistra|Kardzhali|"
     "Vratsa|Veliko Tarnovo",
     nullptr, "Region", "Sofia", euGenericLegal},
    {"Croatia", "HR", "+385",
     "Zagreb|Split-Dalmatia|Rijeka (Primorje-Gorski Kotar)|Osijek-Baranja|Zadar|Istria|Sisak-Moslavina|"
     "Karlovac|Varaždin|Koprivnica-Križevci|Krapina-Zagorje|Bjelovar-Bilogora|Virovitica-Podravina|"
     "Požega-Slavonia|Vukovar-Syrmia|Šibenik-Knin|Lika-Senj|Dubrovnik-Neretva|Međimurje",
     nullptr, "County", "Zagreb", euGenericLegal},
    {"Cyprus", "CY", "+357", "Nicosia|Limassol|Larnaca|Famagusta|Paphos|Kyrenia", nullptr, "District", "Nicosia",
     euGenericLegal},
    {"Czech Republic", "CZ", "+420",
     "Prague|Central Bohemian|South Bohemian|Plzeň|Karlovy Vary|Ústí nad Labem|Liberec|Hradec Králové|"
     "Pardubice|Olomouc|Moravian-Silesian|South Moravian|Vysočina|Zlín",
     nullptr, "Region", "Prague", czechLegal},
    {"Denmark", "DK", "+45",
     "Capital Region of Denmark|Central Denmark Region|North Denmark Region|Region Zealand|"
     "Region of Southern Denmark",
     nullptr, "Region", "Capital Region of Denmark", danishLegal},
    {"Estonia", "EE", "+372",
     "Harju|Tartu|Ida-Viru|Pärnu|Lääne-Viru|Viljandi|Rapla|Võru|Saare|Jõgeva|Järva|Valga|Põlva|Lääne|Hiiu",
     nullptr, "County", "Harju", euGenericLegal},
    {"Finland", "FI", "+358",
     "Uusimaa|Southwest Finland|Satakunta|Kanta-Häme|Pirkanmaa|Päijät-Häme|Kymenlaakso|South Karelia|"
     "Etelä-Savo|Pohjois-Savo|North Karelia|Central Finland|South Ostrobothnia|Ostrobothnia|"
     "Central Ostrobothnia|North Ostrobothnia|Kainuu|Lapland|Åland",
     nullptr, "Region", "Uusimaa", finnishLegal},
    {"France", "FR", "+33",
     "Île-de-France|Auvergne-Rhône-Alpes|Nouvelle-Aquitaine|Occitanie|Hauts-de-France|"
     "Provence-Alpes-Côte d'Azur|Grand Est|Pays de la Loire|Bretagne|Normandie|Bourgogne-Franche-Comté|"
     "Centre-Val de Loire|Corse",
     nullptr, "Region", "Île-de-France", frenchLegal},
    {"Germany", "DE", "+49",
     "Baden-Württemberg|Bayern|Berlin|Brandenburg|Bremen|Hamburg|Hessen|Mecklenburg-Vorpommern|Niedersachsen|"
     "Nordrhein-Westfalen|Rheinland-Pfalz|Saarland|Sachsen|Sachsen-Anhalt|Schleswig-Holstein|Thüringen",
     stateFieldKey, "State Field", "Bayern", germanLegal},
    {"Greece", "GR", "+30",
     "Attica|Central Greece|Central Macedonia|Crete|Eastern Macedonia and Thrace|Epirus|Ionian Islands|"
     "North Aegean|Peloponnese|South Aegean|Thessaly|Western Greece|Western Macedonia",
     nullptr, "Region", "Attica", greekLegal},
    {"Hungary", "HU", "+36",
     "Budapest|Baranya|Bács-Kiskun|Békés|Borsod-Abaúj-Zemplén|Csongrád-Csanád|Fejér|Győr-Moson-Sopron|"
     "Hajdú-Bihar|Heves|Jász-Nagykun-Szolnok|Komárom-Esztergom|Nógrád|Pest|Somogy|Szabolcs-Szatmár-Bereg|"
     "Tolna|Vas|Veszprém|Zala",
     nullptr, "County", "Budapest", hungarianLegal},
    {"Ireland", "IE", "+353", "Connacht|Leinster|Munster|Ulster (IE)", nullptr, "Province", "Leinster", irishLegal},
    {"Italy", "IT", "+39",
     "Lombardia|Lazio|Campania|Sicilia|Veneto|Emilia-Romagna|Piemonte|Puglia|Toscana|Calabria|Sardegna|"
     "Liguria|Marche|Abruzzo|Friuli-Venezia Giulia|Trentino-Alto Adige|Umbria|Basilicata|Molise|Valle d'Aosta",
     nullptr, "Region", "Lombardia", italianLegal},
    {"Latvia", "LV", "+371", "Riga|Vidzeme|Kurzeme|Zemgale|Latgale", nullptr, "Region", "Riga", euGenericLegal},
    {"Lithuania", "LT", "+370",
     "Vilnius|Kaunas|Klaipėda|Šiauliai|Panevėžys|Alytus|Marijampolė|Mažeikiai|Jonava|Utena", nullptr, "County",
     "Vilnius", euGenericLegal},
    {"Luxembourg", "LU", "+352",
     "Luxembourg|Esch-sur-Alzette|Differdange|Dudelange|Ettelbruck|Diekirch|Wiltz|Echternach|Remich|"
     "Grevenmacher|Clervaux|Vianden",
     nullptr, "Canton", "Luxembourg", euGenericLegal},
    {"Malta", "MT", "+356", "Southern Harbour|Northern Harbour|South Eastern|Western|Northern|Gozo and Comino",
     nullptr, "Region", "Northern Harbour", euGenericLegal},
    {"Netherlands", "NL", "+31",
     "Noord-Holland|Zuid-Holland|Noord-Brabant|Gelderland|Utrecht|Limburg|Overijssel|Flevoland|Groningen|"
     "Friesland|Drenthe|Zeeland",
     nullptr, "Province", "Noord-Holland", dutchLegal},
    {"Poland", "PL", "+48",
     "Mazowieckie|Śląskie|Wielkopolskie|Małopolskie|Dolnośląskie|Łódzkie|Pomorskie|Lubelskie|Podkarpackie|"
     "Kujawsko-Pomorskie|Zachodniopomorskie|Warmińsko-Mazurskie|Świętokrzyskie|Podlaskie|Lubuskie|Opolskie",
     nullptr, "Province", "Mazowieckie", polishLegal},
    {"Portugal", "PT", "+351",
     "Aveiro|Beja|Braga|Bragança|Castelo Branco|Coimbra|Évora|Faro|Guarda|Leiria|Lisboa|Portalegre|Porto|"
     "Santarém|Setúbal|Viana do Castelo|Vila Real|Viseu|Açores|Madeira",
     nullptr, "District", "Lisboa", portugueseLegal},
    {"Romania", "RO", "+40",
     "Alba|Arad|Argeș|Bacău|Bihor|Bistrița-Năsăud|Botoșani|Brașov|Brăila|București|Buzău|Caraș-Severin|"
     "Călărași|Cluj|Constanța|Covasna|Dâmbovița|Dolj|Galați|Giurgiu|Gorj|Harghita|Hunedoara|Ialomița|Iași|"
     "Ilfov|Maramureș|Mehedinți|Mureș|Neamț|Olt|Prahova|Satu Mare|Sălaj|Sibiu|Suceava|Teleorman|Timiș|Tulcea|"
     "Vaslui|Vâlcea|Vrancea",
     nullptr, "County", "București", romanianLegal},
    {"Slovakia", "SK", "+421", "Bratislava|Trnava|Trenčín|Nitra|Žilina|Banská Bystrica|Prešov|Košice", nullptr,
     "Region", "Bratislava", euGenericLegal},
    {"Slovenia", "SI", "+386",
     "Osrednjeslovenska|Podravska|Savinjska|Gorenjska|Obalno-kraška|Jugovzhodna Slovenija|Zasavska|Posavska|"
     "Primorsko-notranjska|Goriška|Pomurska|Koroška",
     nullptr, "Region", "Osrednjeslovenska", euGenericLegal},
    {"Spain", "ES", "+34",
     "Andalucía|Cataluña|Comunidad de Madrid|Comunidad Valenciana|Galicia|Castilla y León|País Vasco|"
     "Castilla-La Mancha|Canarias|Región de Murcia|Aragón|Islas Baleares|Extremadura|Asturias|Navarra|"
     "Cantabria|La Rioja|Ceuta|Melilla",
     nullptr, "Region", "Comunidad de Madrid", spanishLegal},
    {"Sweden", "SE", "+46",
     "Stockholm|Uppsala|Södermanland|Östergötland|Jönköping|Kronoberg|Kalmar|Gotland|Blekinge|Skåne|Halland|"
     "Västra Götaland|Värmland|Örebro|Västmanland|Dalarna|Gävleborg|Västernorrland|Jämtland|Västerbotten|"
     "Norrbotten",
     nullptr, "County", "Stockholm", swedishLegal},
};

// A row of the dial code list. `country` is a label for display and may differ from the name in
// `countryRows`: "UK" here, "United Kingdom" there, so it is no key for the country lookups.
struct CatalogDialRow {
    const char *code;
    const char *country;
    const char *iso;
};

// 31 rows for 32 countries, because the United States and Canada share "+1" in one row with the US
// flag. Codes must stay unique, since `dialCodeFlag` stops at the first match, and the first row
// is its fallback.
const CatalogDialRow dialRows[] = {
    {"+1", "USA / Canada", "US"},  {"+52", "Mexico", "MX"},       {"+44", "UK", "GB"},
    {"+41", "Switzerland", "CH"},  {"+43", "Austria", "AT"},      {"+32", "Belgium", "BE"},
    {"+359", "Bulgaria", "BG"},    {"+385", "Croatia", "HR"},     {"+357", "Cyprus", "CY"},
    {"+420", "Czech Republic", "CZ"}, {"+45", "Denmark", "DK"},   {"+372", "Estonia", "EE"},
    {"+358", "Finland", "FI"},     {"+33", "France", "FR"},       {"+49", "Germany", "DE"},
    {"+30", "Greece", "GR"},       {"+36", "Hungary", "HU"},      {"+353", "Ireland", "IE"},
    {"+39", "Italy", "IT"},        {"+371", "Latvia", "LV"},      {"+370", "Lithuania", "LT"},
    {"+352", "Luxembourg", "LU"},  {"+356", "Malta", "MT"},       {"+31", "Netherlands", "NL"},
    {"+48", "Poland", "PL"},       {"+351", "Portugal", "PT"},    {"+40", "Romania", "RO"},
    {"+421", "Slovakia", "SK"},    {"+386", "Slovenia", "SI"},    {"+34", "Spain", "ES"},
    {"+46", "Sweden", "SE"},
};

// Exact and case-sensitive: "Mexico" finds its row, "mexico" and "MX" give nullptr. The pointer
// leads into the constant table and stays valid for the whole run. Callers must handle nullptr
// themselves, as the fallback differs between them.
const CatalogCountryRow *countryRowNamed(const QString &name)
{
    for (const CatalogCountryRow &row : countryRows) {
        if (name == QString::fromUtf8(row.name))
            return &row;
    }
    return nullptr;
}

// Asks for the translation at each call and keeps nothing, so a list made later can follow a
// change of language.
QString legalEntryText(const CatalogLegalEntry &entry)
{
    const QString english = QString::fromUtf8(entry.text);
    return entry.key ? localizedText(QStringView(entry.key), english) : english;
}

} // namespace

namespace CompanyCatalogs {

// Turns each letter into its regional indicator symbol; a pair of these is drawn as a flag. For
// "US", U is 20 places after A and gives U+1F1FA, S is 18 places after and gives U+1F1F8. Lower
// case is raised first, but other characters are not checked: the code must consist of the letters
// A to Z.
QString flagOf(QStringView isoCode)
{
    QString flag;
    for (const QChar letter : isoCode) {
        const char32_t indicator = 0x1F1E6 + (letter.toUpper().unicode() - u'A');
        // These code points lie above U+FFFF and do not fit one QChar. Each takes two, so the flag
        // of a two-letter code has a size of 4.
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

// Built on the first call and then shared; the language makes that initialisation happen once even
// with several threads. The order is that of `countryRows`. Keeping it is possible because names
// and flags are not translated.
const QList<CompanyCountry> &countries()
{
    static const QList<CompanyCountry> list = [] {
        QList<CompanyCountry> rows;
        for (const CatalogCountryRow &row : countryRows)
            rows.append({QString::fromUtf8(row.name), flagOf(QString::fromLatin1(row.iso))});
        return rows;
    }();
    return list;
}

// Built once like `countries`, in the order of `dialRows`, with the labels left in English.
const QList<DialCodeRow> &dialCodes()
{
    static const QList<DialCodeRow> list = [] {
        QList<DialCodeRow> rows;
        for (const CatalogDialRow &row : dialRows)
            rows.append({QString::fromLatin1(row.code), QString::fromUtf8(row.country),
                         flagOf(QString::fromLatin1(row.iso))});
        return rows;
    }();
    return list;
}

// An unknown or empty name gets the states of the United States, so the list is never empty. The
// order of the table is kept: "Belgium" gives its three regions with Brussels first.
QStringList statesOf(const QString &country)
{
    const CatalogCountryRow *row = countryRowNamed(country);
    return QString::fromUtf8((row ? row : &countryRows[0])->states).split(u'|');
}

// Three outcomes: Austria goes through the translation with "State Field" as its English text,
// Canada has no key and gives the fixed "Province / Territory", and an unknown country gets the
// label of the United States row, in line with the states `statesOf` returns for it.
QString stateLabel(const QString &country)
{
    const CatalogCountryRow *row = countryRowNamed(country);
    if (!row)
        return localizedText(QStringView(stateFieldKey), QStringLiteral("State Field"));
    const QString english = QString::fromUtf8(row->stateLabel);
    return row->stateLabelKey ? localizedText(QStringView(row->stateLabelKey), english) : english;
}

// With the plus sign, in the form `dialCodeFlag` expects: "Austria" gives "+43", an unknown name
// "+1".
QString defaultPhoneCode(const QString &country)
{
    const CatalogCountryRow *row = countryRowNamed(country);
    return row ? QString::fromLatin1(row->dialCode) : QStringLiteral("+1");
}

// The fallback "California" is in the list `statesOf` gives for the same unknown name, so default
// and choices agree; change the two together.
QString defaultState(const QString &country)
{
    const CatalogCountryRow *row = countryRowNamed(country);
    return row ? QString::fromUtf8(row->defaultState) : QStringLiteral("California");
}

// Builds the full list to take its first entry, so the default is the same text as the first
// choice offered: "GmbH (Limited Liability)" for Germany, "Ltd. (Limited Liability)" for an
// unknown name. The text is copied out before the temporary list goes away.
QString defaultLegalStructure(const QString &country)
{
    return legalStructures(country).constFirst();
}

// Returns display texts, not codes. Entries with a key can read differently in another language,
// so a stored choice may not be found again in a list made under a different one.
QStringList legalStructures(const QString &country)
{
    const CatalogCountryRow *row = countryRowNamed(country);
    // The one fallback that is not the United States: an unknown name gets the European list here,
    // though its states are the American ones.
    const std::span<const CatalogLegalEntry> entries = row ? row->legal : std::span<const CatalogLegalEntry>(euGenericLegal);
    QStringList list;
    for (const CatalogLegalEntry &entry : entries)
        list.append(legalEntryText(entry));
    return list;
}

// Searches the converted list, where the flags are ready made, and not the raw table. An unknown
// name gives the flag of the first row.
QString countryFlag(const QString &country)
{
    for (const CompanyCountry &row : countries()) {
        if (row.name == country)
            return row.emoji;
    }
    return countries().constFirst().emoji;
}

// The code has to include the plus sign: "+49" gives the German flag, "49" falls through to the
// first row. For Canada the result differs from `countryFlag`, because "+1" leads to the shared
// row and so to the US flag.
QString dialCodeFlag(const QString &code)
{
    for (const DialCodeRow &row : dialCodes()) {
        if (row.code == code)
            return row.emoji;
    }
    return dialCodes().constFirst().emoji;
}

} // namespace CompanyCatalogs
