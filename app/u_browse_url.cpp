#include "app/u_browse_url.h"

#include <QDesktopServices>
#include <QUrl>

void BrowseURL(const QString& url) {
    // The address travels as one URL object, never through a command line, so blanks and quotes
    // in it cannot split or extend a command. One that does not parse is dropped silently, as is
    // a failure of the desktop to open it.
    const QUrl address(url, QUrl::TolerantMode);
    if (address.isValid()) (void)QDesktopServices::openUrl(address);
}
