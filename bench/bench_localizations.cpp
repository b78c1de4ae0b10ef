// Cost of one text lookup (accessor, tr by key: own text, English fallback, miss), whether a
// lookup allocates, and how much constant data the table occupies. Each lookup runs 7 rounds of
// 200,000 calls; the cost per call of every round counts (median and worst), the target is the
// worst round under 50 ns and no allocation; exits non-zero on a miss.
#include "bench_support.h"
#include "shared/l10n/translation_table.h"
#include "shared/services/app_localizations.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

// --- allocation counting: every operator new, and on glibc every malloc (QString's own
// allocations go through malloc, not operator new) --------------------------------------
namespace {
std::atomic<long> allocations{0};
}

void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define COUNTS_MALLOC 1
extern "C" void *__libc_malloc(std::size_t);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);
extern "C" void *malloc(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void *calloc(std::size_t n, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
#else
#define COUNTS_MALLOC 0
#endif

namespace {

using Clock = Bench::Clock;
using namespace Qt::Literals::StringLiterals;

template <typename T>
inline void keep(const T &value)
{
    asm volatile("" : : "r,m"(value) : "memory");
}

struct Result {
    Bench::Series nanoseconds;   // per call, one value a round
    double allocationsPerCall;
};

template <typename F>
Result measure(F &&lookup)
{
    constexpr int rounds = 7;
    constexpr int calls = 200'000;
    Bench::Series perCall;
    long allocated = 0;
    for (int r = 0; r < rounds; ++r) {
        const long before = allocations.load();
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) {
            QString text = lookup();
            keep(text);
        }
        const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        allocated += allocations.load() - before;
        perCall.add(elapsed / calls);
    }
    return {perCall, double(allocated) / (double(rounds) * calls)};
}

void report(const char *what, const Result &result, bool mustNotAllocate = true)
{
    std::printf("%s: median %.1f ns, worst %.1f ns, %.2f allocations/call\n", what, result.nanoseconds.median(),
                result.nanoseconds.worst(), result.allocationsPerCall);
    Bench::check(qPrintable(QStringLiteral("%1, worst round").arg(QString::fromUtf8(what))), result.nanoseconds.worst(), 50, "ns");
    if (mustNotAllocate)
        Bench::check(qPrintable(QStringLiteral("%1, allocations/call").arg(QString::fromUtf8(what))),
                     result.allocationsPerCall, 0.001, "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifndef NDEBUG
    std::printf("note: not a Release build; the figures are not representative\n");
#endif
    if (!COUNTS_MALLOC)
        std::printf("note: malloc is not counted here (not glibc, or under a sanitizer)\n");

    // German where it is built in, else the first translation there is.
    QString translated = u"de"_s;
    if (TranslationTable::languageIndex(translated) < 0 && TranslationTable::languageCount() > 1)
        translated = TranslationTable::languageCode(1);
    const AppLocalizations own{QLocale(translated)};
    const AppLocalizations english{QLocale(u"en_US"_s)};
    const AppLocalizations romanian{QLocale(u"ro_RO"_s)};  // no table: every text from English
    const QString customerKey = u"customer"_s;
    const QString fallbackKey = u"paymentInvoices"_s;  // left to English by every translation
    const QString longKey = u"failedToVerifyTaxFormPleaseTryAgain"_s;
    const QString plainText = u"Hourly Rate"_s;

    std::printf("lookups (%s table; 7 rounds x 200000 calls)\n", qPrintable(translated));
    report("accessor customer(), own text", measure([&] { return own.customer(); }));
    report("accessor customer(), English", measure([&] { return english.customer(); }));
    report("tr(QString) customer, own text", measure([&] { return own.tr(customerKey); }));
    report("tr(u\"customer\") literal view, own text", measure([&] { return own.tr(u"customer"); }));
    report("tr 35-char key, own text", measure([&] { return own.tr(longKey); }));
    report("tr paymentInvoices, English fallback", measure([&] { return own.tr(fallbackKey); }));
    report("tr customer, language without table", measure([&] { return romanian.tr(customerKey); }));
    report("tr(QString) miss \"Hourly Rate\"", measure([&] { return own.tr(plainText); }));
    report("tr(QStringView) miss (copies the key)", measure([&] { return own.tr(QStringView(plainText)); }),
           false);
    AppLocalizationsDelegate::load(QLocale(translated));
    report("of()->customer()", measure([] { return AppLocalizations::of()->customer(); }));

    // Every key once, to see the whole table's spread rather than one hot key.
    {
        const int keys = TranslationTable::keyCount();
        QList<QString> all;
        for (int k = 0; k < keys; ++k)
            all << QString(TranslationTable::key(k));
        int next = 0;
        report("tr over all keys in turn, own text", measure([&] {
                   QString text = own.tr(all[next]);
                   next = next + 1 == keys ? 0 : next + 1;
                   return text;
               }));
    }

    std::printf("\ntable: %d keys, %d languages, %zu bytes of constant data (%.1f KiB)\n",
                TranslationTable::keyCount(), TranslationTable::languageCount(), TranslationTable::dataSize(),
                double(TranslationTable::dataSize()) / 1024.0);
    return Bench::exitCode();
}
