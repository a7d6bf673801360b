/*
 * Checks the sign of CompareElements over a table of name and domain pairs, then that a jar's Find
 * agrees with it.
 */
#include "model/cookie.h"

#include <gtest/gtest.h>

namespace {

CCookie Cookie(const char* name, const char* domain, const char* value = "") {
  CCookie c;
  c.Name = name;
  c.Domain = domain;
  c.Value = value;
  return c;
}

TEST(Cookie, SameCookieByNameThenDomainWithoutCase) {
  struct Case {
    const char *name1, *domain1, *name2, *domain2;
    int sign;
  } cases[] = {
      {"SID", "a.test", "sid", "A.TEST", 0},
      {"sid", "a.test", "sid", "b.test", -1},
      {"a", "z.test", "b", "a.test", -1},  // the name decides first
      {"ab", "x", "a", "x", 1},
      {"", "x", "", "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name1 << "@" << c.domain1 << " vs " << c.name2 << "@" << c.domain2);
    // The two values always differ, so a result of 0 also shows that the value takes no part.
    int d = CompareElements(Cookie(c.name1, c.domain1, "1"), Cookie(c.name2, c.domain2, "2"));
    // Reduced to -1, 0 or 1, since the comparison returns a character difference of any size.
    EXPECT_EQ((d > 0) - (d < 0), c.sign);
  }
  // The jar finds a cookie by that key, whatever its value.
  CVector<CCookie> jar;
  jar.Append(Cookie("one", "a.test", "1"));
  jar.Append(Cookie("two", "a.test", "2"));
  EXPECT_EQ(jar.Find(Cookie("TWO", "a.TEST", "other")), 1);
}

}  // namespace
