#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the model and the readers. All text is UTF-8. Where a length, a
// position or a cut is given in characters, a character is one Unicode code point (an
// invalid byte counts as one character); no cut ever splits a UTF-8 sequence.
// None of these throws on any input.

// An ordered list of lines or items; "Add" is push_back and its position is size() - 1.
using TStrings = std::vector<std::string>;

// ---- characters and positions (1-based, clamped like the classic Copy/Pos) ----

// Number of characters in s.
int32_t Length(std::string_view s) noexcept;
// Characters index .. index+count-1 of s (1-based); index < 1 counts from 1, a start past the
// end or a negative count gives "".
std::string Copy(std::string_view s, int32_t index, int32_t count);
// Character position (1-based) of the first needle in s at or after character offset
// (offset < 1 counts from 1); 0 when absent, and always 0 for an empty needle.
int32_t Pos(std::string_view needle, std::string_view s, int32_t offset = 1) noexcept;
// The first n characters of s (all of s when shorter; "" for n <= 0).
std::string LeftChars(std::string_view s, int32_t n);
// The last n characters of s.
std::string RightChars(std::string_view s, int32_t n);
// Byte offset where character number index (1-based) starts; s.size() when past the end.
size_t ByteOffsetOfChar(std::string_view s, int32_t index) noexcept;
// Character number (1-based) of the character that starts at (or contains) byte offset;
// Length(s) + 1 for an offset at or past the end.
int32_t CharIndexOfByte(std::string_view s, size_t offset) noexcept;
// Bytes of the character that starts at s[offset]: 2 to 4 for a well-formed sequence, 1 for
// ASCII and for a byte that starts no well-formed sequence; 0 at or past the end.
size_t CharByteLength(std::string_view s, size_t offset) noexcept;
// True when every byte is below 0x80.
bool IsAscii(std::string_view s) noexcept;
// True when s is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view s) noexcept;

// ---- case and blanks ----

// Upper-cases a to z only; every other byte is kept.
std::string AsciiUpper(std::string_view s);
// Lower-cases A to Z only.
std::string AsciiLower(std::string_view s);
// Removes every character with a code up to U+0020 at both ends (a no-break space stays).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Trim without a copy: a view into s.
std::string_view TrimView(std::string_view s) noexcept;
// Trim in place, without a new allocation.
void TrimInPlace(std::string& s);
// AsciiUpper in place.
void AsciiUpperInPlace(std::string& s) noexcept;
// Full Unicode upper-casing under the root locale (ß becomes SS); invalid UTF-8 is kept as is.
std::string FullUpper(std::string_view s);
// Full Unicode case folding: a key under which texts that differ only in case are equal.
std::string FoldCase(std::string_view s);
// Equality without regard to letter case, under full Unicode case folding.
bool SameTextFold(std::string_view a, std::string_view b);

// ---- search and replace ----

// Byte offset of the first needle at or after byte offset from, comparing character by
// character under simple case folding (which keeps lengths); npos when absent or needle empty.
size_t FindCaseless(std::string_view s, std::string_view needle, size_t from = 0);
// As above; matchEnd receives the byte offset just after the match (its byte length may differ
// from the needle's, as with the Kelvin sign and "k").
size_t FindCaseless(std::string_view s, std::string_view needle, size_t from, size_t& matchEnd);
// Replaces the first occurrence only.
std::string ReplaceFirst(std::string_view s, std::string_view from, std::string_view to);
// Replaces every occurrence, left to right, without overlaps; inserted text is not rescanned.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// As above, finding occurrences without regard to letter case (FindCaseless).
std::string ReplaceFirstCaseless(std::string_view s, std::string_view from, std::string_view to);
std::string ReplaceAllCaseless(std::string_view s, std::string_view from, std::string_view to);

// ---- lists ----

// Splits comma text: leading blanks skipped; an item ends at "," or any character up to
// U+0020; an item starting with '"' runs to the closing quote ("" inside is one quote; an
// unclosed quote runs to the end); empty items appear between ",,", before a leading "," and
// after a trailing ","; empty text gives no items; a NUL ends the text.
TStrings SplitCommaText(std::string_view s);
// Splits at delimiter only (blanks are kept), with the same quote handling as comma text.
TStrings SplitDelimitedStrict(std::string_view s, char delimiter);
// Splits text into lines at CR LF, LF or a lone CR; a final line break adds no empty line.
TStrings SplitLines(std::string_view text);

// ---- numbers ----

// Reads a decimal number: optional spaces, optional sign, digits with at most one decimal
// separator (".5" and "1." are numbers), optional exponent, optional spaces; no group
// separators, no "inf" or "nan". A value too small to represent reads as 0. The separator is
// FormatSettings().DecimalSeparator unless one is given. Overflow and anything else fails; value is
// 0 on failure.
bool TryStrToFloat(std::string_view s, double& value) noexcept;
bool TryStrToFloat(std::string_view s, double& value, char decimalSeparator) noexcept;
// Reads a decimal whole number: optional leading spaces, an optional sign, then digits up to
// the end (no hexadecimal forms, nothing after the digits); fails on overflow of 32 bits;
// value is 0 on failure.
bool TryStrToInt(std::string_view s, int32_t& value) noexcept;
int32_t StrToIntDef(std::string_view s, int32_t fallback) noexcept;
bool TryStrToInt64(std::string_view s, int64_t& value) noexcept;
// Decimal digits of value.
std::string IntToStr(int64_t value);
// Formats value with a picture of the classic kind: up to three sections separated by ";"
// (positive; negative; zero), "0" a digit always shown, "#" a digit shown when significant,
// "." the decimal separator, "," grouping. Rounds half away from zero on the exact binary
// value; -0.0 and a negative value that rounds to zero print as zero without a minus sign.
// Text in '"' or "'" is literal, as is every other character ("E" starts no exponent). An
// empty picture gives the shortest text that reads back as value. NaN and infinities print
// as "NAN", "INF" and "-INF". Separators come from FormatSettings() unless given; a
// thousand separator of '\0' groups nothing.
std::string FormatFloat(std::string_view picture, double value);
std::string FormatFloat(std::string_view picture, double value, char decimalSeparator,
                        char thousandSeparator);

// ---- file names ----

// Folders are separated where the platform separates them: by "/" on macOS and Linux, where
// "\" is an ordinary character of a name, and by "/" or "\" on Windows.
// The folder part of path with its trailing separator ("" for a bare name).
std::string ExtractFilePath(std::string_view path);
// The name after the last separator.
std::string ExtractFileName(std::string_view path);
// The text from the last "." of the last path component, dot included ("a.qif" gives ".qif",
// ".qif" gives ".qif", "a" and "dir.x/a" give ""); a name ending in "." gives ".".
std::string ExtractFileExt(std::string_view path);
// path with its extension (as ExtractFileExt finds it) replaced by ext, or ext appended when it
// has none.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
