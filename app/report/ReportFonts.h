#pragma once

#include <QString>

// A template names the fonts of the system it was designed on ("Arial"). Where that font is
// missing, the font system offers whatever it has, of other widths and line heights, and lines and
// pages then break differently from one machine to the next. So the report draws such a family
// with a font made to its metrics, chosen here rather than left to the font system:
//  1. an installed font of the same metrics ("Liberation Sans", "Arimo");
//  2. the family itself, when it is installed;
//  3. a font of the same metrics loaded from the files its usual packages install, for a font
//     system that does not list them;
//  4. otherwise the family as named, for the font system to substitute.
// A family with no known metric twin is used as named. Needs a QGuiApplication; the answer is
// remembered for the life of the process.
QString ReportFontFamily(const QString& family);

// Whether ReportFontFamily found a font of the family's own metrics (steps 1 to 3): the report
// then breaks lines and pages alike on every machine.
bool ReportFontHasItsMetrics(const QString& family);

// Whether files of a font of the family's metrics lie where step 3 looks for them; false for a
// family without a known twin. Loads nothing.
bool ReportFontTwinFilesExist(const QString& family);
