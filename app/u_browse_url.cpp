#include "u_browse_url.h"

#include <QDesktopServices>
#include <QUrl>

void BrowseURL(const QString& url) {
    // StrictMode keeps an address with stray characters from being reinterpreted; an address
    // that does not parse is dropped silently, as is a failure of the desktop to open it.
    const QUrl address(url, QUrl::StrictMode);
    if (address.isValid())
        (void)QDesktopServices::openUrl(address);
}
