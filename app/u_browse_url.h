#pragma once

#include <QString>

// Hands the address to the user's default browser, with no shell in between, so no character of
// the address can become part of a command. Reports nothing; a failure leaves the program as is.
void BrowseURL(const QString& url);
