#include "scanning/javaclass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanning/foundlink.h"

namespace {

struct Reported {
  std::string url;
  LinkKind kind;
  LONG page;
  bool operator==(const Reported& o) const { return url == o.url && kind == o.kind && page == o.page; }
};
std::ostream& operator<<(std::ostream& os, const Reported& r) {
  return os << r.url << " (page " << r.page << ")";
}

class CRecordingIntake : public CFoundLinkIntake {
 public:
  std::vector<Reported> links;
  BOOL ProcessFoundLink(CFoundLink& link, LONG pageEntry) override {
    const CByteString url = link.Url.GetUrl();
    links.push_back({std::string(url.GetText(), url.GetSize()), link.Kind, pageEntry});
    return FALSE;
  }
};

// A class file made in the test: the magic, some version bytes, then the
// given pieces of the constant pool as text entries (tag 1, 16-bit length)
// and raw bytes.
class ClassFile {
 public:
  ClassFile() { bytes_ = {'\xCA', '\xFE', '\xBA', '\xBE', 0, 0, 0, 50, 0, 9}; }
  ClassFile& Text(const std::string& s) {
    bytes_.push_back(1);
    bytes_.push_back(static_cast<char>(s.size() >> 8));
    bytes_.push_back(static_cast<char>(s.size() & 0xFF));
    bytes_.append(s);
    return *this;
  }
  ClassFile& Raw(const std::string& s) {
    bytes_.append(s);
    return *this;
  }
  const BYTE* Data() const { return reinterpret_cast<const BYTE*>(bytes_.data()); }
  UINT Size() const { return static_cast<UINT>(bytes_.size()); }

 private:
  std::string bytes_;
};

std::vector<std::string> Names(const ClassFile& c, const char* fileName) {
  std::vector<std::string> out;
  for (const CByteString& n : CollectJavaClassNames(c.Data(), c.Size(), fileName))
    out.emplace_back(n.GetText());
  return out;
}

using Strings = std::vector<std::string>;

TEST(JavaClass, NoMagicNoNames) {
  const std::string bytes = "\xCA\xFE\xBA\xBFLcom/acme/Ticker;";
  EXPECT_TRUE(CollectJavaClassNames(reinterpret_cast<const BYTE*>(bytes.data()),
                                    static_cast<UINT>(bytes.size()), "com.acme.Applet.class")
                  .IsEmpty());
  EXPECT_TRUE(CollectJavaClassNames(nullptr, 0, "A.class").IsEmpty());
}

TEST(JavaClass, WithoutAPackageOnlyDescriptorsCount) {
  ClassFile c;
  c.Text("Lcom/acme/Ticker;").Text("com/acme/Clock").Text("(Ljava/lang/String;)V").Text("LHelper;");
  EXPECT_EQ(Names(c, "Applet.class"), (Strings{"com/acme/Ticker.class", "Helper.class"}));
}

TEST(JavaClass, PackageNamesBecomeDottedFileNames) {
  ClassFile c;
  c.Text("com/acme/Applet").Text("Lcom/acme/Ticker;").Text("com/acme/Clock").Text("Lother/Thing;").Text("x");
  EXPECT_EQ(Names(c, "com.acme.Applet.class"),
            (Strings{"com.acme.Ticker.class", "other/Thing.class", "com.acme.Clock.class"}));
}

TEST(JavaClass, ImplausibleDescriptorsArePassedOver) {
  ClassFile c;
  // "L;" is empty, "L1x;" starts with a digit, "Lbad\x01;" holds a control
  // byte: each is passed over and the search goes on after its 'L'.
  c.Raw("L;").Raw("L1x;").Raw(std::string("Lbad\x01Lgood;")).Raw("LL_under;");
  EXPECT_EQ(Names(c, "A.class"), (Strings{"good.class", "L_under.class"}));
}

TEST(JavaClass, ConstantPoolEdges) {
  ClassFile c;
  // A text entry must be followed by another one (Other is not); the
  // class's own name is not reported; a length past the end is passed over.
  c.Text("p/q/Self.class").Text("p/q/Other").Raw(std::string("\x07\x00\x01", 3)).Text("p/q/Last");
  c.Raw(std::string("\x01\xFF\xFFp/q/Cut", 10));
  EXPECT_EQ(Names(c, "p.q.Self.class"), (Strings{"p.q.Last.class"}));
  ClassFile d;
  d.Text("p/q/Self").Text("p/q/Other").Text("end");
  EXPECT_EQ(Names(d, "p.q.Self.class"), (Strings{"p.q.Other.class"}));
}

TEST(JavaClass, FrontPageHover) {
  ClassFile c;
  EXPECT_EQ(Names(c, "fphover.class"), (Strings{"fphoverx.class"}));
  EXPECT_EQ(Names(c, "FPHover.class"), (Strings{}));
}

TEST(JavaClass, PackagePrefix) {
  EXPECT_EQ(std::string(JavaPackagePrefix("com.acme.Applet.class").GetText()), "com/acme/");
  EXPECT_EQ(std::string(JavaPackagePrefix("Applet.class").GetText()), "");
  EXPECT_EQ(std::string(JavaPackagePrefix("Applet").GetText()), "");
  EXPECT_EQ(std::string(JavaPackagePrefix("a.b").GetText()), "");
  EXPECT_EQ(std::string(JavaPackagePrefix("a.b.c").GetText()), "a/");
}

// A forged class of a megabyte of 'L' bytes and one ';' at its end: every
// 'L' starts a descriptor candidate, and the scan still reads the file once.
TEST(JavaClass, ManyLBytesStayLinear) {
  ClassFile c;
  c.Raw(std::string(1 << 20, 'L')).Raw(";");
  EXPECT_EQ(Names(c, "A.class").size(), 1u);
  ClassFile d;
  d.Raw(std::string(1 << 20, 'L')).Raw("\x01;");
  EXPECT_TRUE(Names(d, "A.class").empty());
}

TEST(JavaClass, ReportsToTheParentPage) {
  ClassFile c;
  c.Text("Lcom/acme/Ticker;").Text("com/acme/Clock").Text("end");
  CJavaClassEntry e;
  e.Address = CUrlParts(UrlScheme::Http, 80, "h", "/applets/", "com.acme.Applet.class");
  e.FileName = "com.acme.Applet.class";
  e.ParentPage = 12;
  CRecordingIntake intake;
  ScanJavaClass(c.Data(), c.Size(), e, intake);
  EXPECT_EQ(intake.links,
            (std::vector<Reported>{{"http://h/applets/com.acme.Ticker.class", LinkKind::JavaClass, 12},
                                   {"http://h/applets/com.acme.Clock.class", LinkKind::JavaClass, 12}}));
  intake.links.clear();
  e.ParentPage = -1;  // a root class, or a parent that is not a page
  ScanJavaClass(c.Data(), c.Size(), e, intake);
  EXPECT_TRUE(intake.links.empty());
}

}  // namespace
