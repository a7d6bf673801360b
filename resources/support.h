// Settings of the build that the Technical Support box shows: the support web
// page, the support mail address and the postal address (three lines). Set
// them with -DNETCRANE_SUPPORT_URL=..., -DNETCRANE_SUPPORT_MAIL=... and
// -DNETCRANE_SUPPORT_POSTAL=... when configuring; the defaults lie under a
// domain reserved for examples.
#pragma once

const char* GetSupportWebAddress();
const char* GetSupportMailAddress();
const char* GetSupportPostalAddress();
