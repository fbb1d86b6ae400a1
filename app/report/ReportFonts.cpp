#include "app/report/ReportFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include <array>

namespace {

// A family that templates name, and fonts made to its metrics with the files that hold them.
struct TMetricTwin {
    const char* Family;
    std::array<const char*, 2> Twins;         // in order of preference
    std::array<const char*, 2> FilePrefixes;  // file name start of each twin's styles
};

constexpr std::array<TMetricTwin, 1> MetricTwins{{
    {"Arial", {"Liberation Sans", "Arimo"}, {"LiberationSans-", "Arimo-"}},
}};

// Where the packages of those fonts put their files (Debian and derivatives, Fedora, Arch).
constexpr std::array<const char*, 6> FontFolders{
    "/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/",
    "/usr/share/fonts/truetype/croscore/",    "/usr/share/fonts/liberation-sans/",
    "/usr/share/fonts/liberation/",           "/usr/share/fonts/TTF/",
};

constexpr std::array<const char*, 4> Styles{"Regular", "Bold", "Italic", "BoldItalic"};

struct TChoice {
    QString Family;
    bool SameMetrics = false;
};

const TMetricTwin* FindTwin(const QString& family) {
    for (const TMetricTwin& twin : MetricTwins)
        if (family.compare(QLatin1String(twin.Family), Qt::CaseInsensitive) == 0) return &twin;
    return nullptr;
}

QString TwinFile(const char* folder, const char* prefix, const char* style) {
    return QLatin1String(folder) + QLatin1String(prefix) + QLatin1String(style) +
           QStringLiteral(".ttf");
}

// Loads the styles of one twin from the first folder that holds them; the family name the font
// files give, or empty.
QString LoadTwinFiles(const char* prefix) {
    for (const char* folder : FontFolders) {
        QString loaded;
        for (const char* style : Styles) {
            const QString path = TwinFile(folder, prefix, style);
            if (!QFile::exists(path)) continue;
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id >= 0 && !families.isEmpty()) loaded = families.first();
        }
        if (!loaded.isEmpty()) return loaded;
    }
    return {};
}

TChoice Choose(const QString& family) {
    const TMetricTwin* twin = FindTwin(family);
    if (!twin) return {family, QFontDatabase::hasFamily(family)};
    for (const char* name : twin->Twins)
        if (QFontDatabase::hasFamily(QLatin1String(name))) return {QLatin1String(name), true};
    if (QFontDatabase::hasFamily(family)) return {family, true};
    for (const char* prefix : twin->FilePrefixes) {
        const QString loaded = LoadTwinFiles(prefix);
        if (!loaded.isEmpty()) return {loaded, true};
    }
    return {family, false};
}

TChoice Chosen(const QString& family) {
    // The report runs on the GUI thread only.
    static QHash<QString, TChoice> chosen;
    const auto found = chosen.constFind(family);
    if (found != chosen.constEnd()) return *found;
    const TChoice choice = Choose(family);
    chosen.insert(family, choice);
    return choice;
}

}  // namespace

QString ReportFontFamily(const QString& family) { return Chosen(family).Family; }

bool ReportFontHasItsMetrics(const QString& family) { return Chosen(family).SameMetrics; }

bool ReportFontTwinFilesExist(const QString& family) {
    const TMetricTwin* twin = FindTwin(family);
    if (!twin) return false;
    for (const char* prefix : twin->FilePrefixes)
        for (const char* folder : FontFolders)
            for (const char* style : Styles)
                if (QFile::exists(TwinFile(folder, prefix, style))) return true;
    return false;
}
