#include "formats/ParserHelper.h"

#include <string_view>

#include "formats/OFXParser.h"
#include "formats/QIFParser.h"

namespace {

// The OFX family, each name followed by a comma so that a substring search for "EXT," finds it.
constexpr std::string_view OFXExtensions = "OFX,QFX,OFC,QBO,ASO,";

// The extension of the file name's last component, upper-cased a to z, without its dot;
// empty for a name without a dot and for a name ending in one.
std::string RoutingExtension(const std::string& filename) {
    std::string ext = AsciiUpper(ExtractFileExt(filename));
    if (!ext.empty()) ext.erase(0, 1);
    return ext;
}

}  // namespace

int32_t TParserHelper::GetImportTransactions(
    const TTextLines& list, const std::string& filename, const TLoadCallback& LoadCallback,
    const TImportItemCallback& ViewCallback,
    const TImportCategoryItemCallback& ViewCategoryCallback,
    const TImportMemorizedItemCallback& ViewMemorizedCallback,
    const TImportResetCallback& ResetCallback, const std::string& aDateFormat,
    const std::string& aCurrency) {
    const std::string ext = RoutingExtension(filename);
    // A substring test on purpose: tails such as "FX" or "BO", and no extension at all (a lone
    // comma), also go to the OFX reader.
    if (OFXExtensions.find(ext + ",") != std::string_view::npos) {
        return TOFXParser::ParseStrings(list, filename, LoadCallback, ViewCallback);
    }
    if (ext == "QIF" || ext == "QMTF") {
        return TQIFParser::ParseStrings(list, filename, LoadCallback, ViewCallback,
                                        ViewCategoryCallback, ViewMemorizedCallback, ResetCallback,
                                        aDateFormat, aCurrency);
    }
    return 0;
}
