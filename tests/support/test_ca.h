// A certificate authority of the tests' own and the certificates it issues,
// made when a test first asks for them, as PEM files in a temporary folder
// that is removed when the process ends. Nothing here is trusted by the
// system; a client trusts it only through its CA file setting.
#pragma once

#include <string>

struct CTestCertificate {
  std::string CertFile;  // the certificate (PEM)
  std::string KeyFile;   // its private key (PEM, not encrypted)
};

struct CTestCa {
  std::string Folder;
  std::string CaFile;         // the trusted test root
  std::string UnknownCaFile;  // a second root that nothing trusts

  CTestCertificate Localhost;      // server use; localhost, 127.0.0.1 and ::1
  CTestCertificate OtherHost;      // server use; other.test only
  CTestCertificate Expired;        // server use; localhost, 127.0.0.1; expired yesterday
  CTestCertificate Unknown;        // server use; localhost, 127.0.0.1; from the unknown root
  CTestCertificate SelfSigned;     // server use; localhost, 127.0.0.1; signed by its own key
  CTestCertificate Client;         // client use only; names localhost, so a server
                                   // presenting it shows a purpose failure
  std::string EncryptedClientKey;  // Client's key under a pass phrase

  // The root's subject, as servers list it among acceptable issuers.
  std::string RootName;
  std::string UnknownRootName;
};

// The one set of the process (made on first use, thread-safe).
const CTestCa& GetTestCa();
