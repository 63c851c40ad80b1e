#pragma once
// A development setting: PN_DEV_CA_CERTIFICATES names a PEM file of CA
// certificates that every TLS connection of the process trusts besides the
// system's, such as the local development server's object storage. Unset in
// production; certificate verification itself is never switched off.

namespace PN::Server {

// Adds the certificates to the default TLS configuration and says so in the
// log; a file that yields none is reported and changes nothing. Call once,
// before the first connection.
void trustDevelopmentCertificates();

} // namespace PN::Server
