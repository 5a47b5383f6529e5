#pragma once
// The hosts of the web services outside the console, read from the
// workstation key ("\Software\Zenk" + RegistrySuffix), and the one rule that
// turns a host into a base URL: "http://host[:port]" is plain HTTP (a test
// server on this machine), a host with no scheme ("host" or "host:port") is
// HTTPS. A bare IPv6 address is put in square brackets.
#include <QString>

// "http://h" / "https://h" without a trailing slash; empty for an empty host.
QString WebBaseUrl(const QString &host);

// The host of the map scripts the map pages load; empty: each map page
// server serves the console's own script.
QString MapScriptHost();

// The user name and password of the mobile-device service's basic
// authentication (its host is WebServiceHost); empty when not set. Both are
// read, as WebServiceHost is, from "\Software\Zenk" without the site's suffix.
QString DeviceServiceUser();
QString DeviceServicePassword();
