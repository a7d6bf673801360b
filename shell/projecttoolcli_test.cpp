#include "shell/projecttoolcli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/propertytable.h"
#include "shell/projecttool.h"
#include "tests/support/tempdir.h"

namespace {

class ProjectToolCli : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    Out.clear();
    Err.clear();
    return RunProjectTool(args, Out, Err);
  }
  std::string Project(const char* name) const { return m_Dirs.Temp().Sub(name); }

  CScopedUserDirs m_Dirs;
  std::string Out, Err;
};

TEST_F(ProjectToolCli, HelpListsEveryPropertyWithRangeUnitAndDefault) {
  ASSERT_EQ(Run({"--help"}), 0);
  EXPECT_TRUE(Err.empty());
  for (const CPropertyInfo& info : ProjectPropertyTable())
    EXPECT_NE(Out.find(std::string("\n  ") + info.Name + " "), std::string::npos) << info.Name;
  // Ranges and defaults are the program's own, not the help's.
  EXPECT_NE(Out.find("ThreadCount            1..10, default 10\n      retrieval threads"), std::string::npos);
  EXPECT_NE(Out.find("RequestDelay           0..600 seconds, default 1\n"), std::string::npos);
  EXPECT_NE(Out.find("ReplicateDirectories   yes/no, default no\n"), std::string::npos);
  EXPECT_NE(Out.find("MsieVersion            at most 11 characters, default \"7.0\"\n"), std::string::npos);

  // Without arguments the same help is a usage error.
  EXPECT_EQ(Run({}), 2);
  EXPECT_TRUE(Out.empty());
  EXPECT_NE(Err.find("ThreadCount"), std::string::npos);
}

TEST_F(ProjectToolCli, RefusedCommandLinesSayWhyAndWriteNothing) {
  const std::string p = Project("refused.ncx");
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"--set", "Threads=3", "--start", "127.0.0.1/", p},
       "no such project property: Threads (did you mean ThreadCount?)"},
      {{"--set", "Depth=3", "--start", "127.0.0.1/", p}, "no such project property: Depth;"},
      {{"--set", "ReplicateDirectories=maybe", "--start", "127.0.0.1/", p},
       "ReplicateDirectories takes yes or no"},
      {{"--set", "ThreadCount=11", "--start", "127.0.0.1/", p},
       "ThreadCount takes a whole number in 1..10: 11"},
      {{"--set", "ThreadCount", "--start", "127.0.0.1/", p}, "--set wants NAME=VALUE"},
      {{"--start", "127.0.0.1/", "--mode", "9", p}, "--mode: out of range: 9"},
      {{"--start", "127.0.0.1/", "--depth", "65501", p}, "--depth: out of range"},
      {{"--start", "mailto:a@b.example", p}, "not an address a project can start from"},
      {{"--start", "127.0.0.1/", "--start", "http://127.0.0.1/", p}, "the address is given twice"},
      {{"--depth", "3", "--start", "127.0.0.1/", p}, "--depth comes before any --start"},
      {{"--start", "127.0.0.1/", "--frobnicate", "1", p}, "unknown option --frobnicate"},
      {{"--start", "127.0.0.1/"}, "no project file named"},
      {{p}, "no starting address"},
      {{"--list"}, "--list takes one project file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE(Err.find(c.said), std::string::npos) << Err;
    EXPECT_TRUE(Out.empty()) << Out;
    EXPECT_TRUE(ReadFileText(p).empty()) << "no project written";
  }
}

TEST_F(ProjectToolCli, WritesTheProjectAndSaysWhatDiffersAndHowToRunIt) {
  const std::string p = Project("site.ncx");
  ASSERT_EQ(Run({"--set", "ReplicateDirectories=on", "--set", "RequestDelay=0", "--set",
                 "localizelinks=FALSE", "--set", "ExcludedNames=*.iso\\t*.zip", "--start",
                 "http://bob:s3cret@127.0.0.1:8080/docs/index.html", "--depth", "20", p}),
            0)
      << Err;
  EXPECT_TRUE(Err.empty()) << Err;

  // The account and password left the address, as the Starting Address
  // Properties dialog takes them out; the password is not in the file.
  CProjectContents contents;
  CProjectProperties properties;
  std::string error;
  ASSERT_TRUE(ReadProject(p, contents, properties, error)) << error;
  ASSERT_EQ(contents.Starts.size(), 1u);
  EXPECT_EQ(contents.Starts[0].Url, "http://127.0.0.1:8080/docs/index.html");
  EXPECT_EQ(contents.Starts[0].Account, "bob");
  EXPECT_EQ(contents.Starts[0].Password, "s3cret") << "kept in the protected store";
  EXPECT_EQ(contents.Starts[0].Depth, 20);
  EXPECT_EQ(ReadFileText(p).find("s3cret"), std::string::npos);
  EXPECT_EQ(properties.ReplicateDirectories, 1);
  EXPECT_EQ(properties.LocalizeLinks, 0);
  EXPECT_EQ(FieldText(properties.ExcludedNames), "*.iso\t*.zip");

  EXPECT_EQ(Out.find("s3cret"), std::string::npos) << Out;
  const std::vector<std::string> said = {
      "wrote " + p + " (its files go to " + p.substr(0, p.size() - 4) + "/)\n",
      "  starting address http://127.0.0.1:8080/docs/index.html: boundary mode 1, depth 20, account bob",
      "  ReplicateDirectories = yes (default no)\n",
      "  RequestDelay = 0 (default 1)\n",
      "  LocalizeLinks = no (default yes)\n",
      "  ExcludedNames = \"*.iso\\t*.zip\" (default \"\")\n",
      "netcrane -r " + p + "\n",
  };
  for (const std::string& line : said) EXPECT_NE(Out.find(line), std::string::npos) << line << "\n" << Out;
  EXPECT_EQ(Out.find("ThreadCount"), std::string::npos) << "defaults are not listed";
}

TEST_F(ProjectToolCli, AddressesTakeTheDialogsForms) {
  struct Case {
    const char* given;
    const char* stored;
    const char* account;
  };
  const Case cases[] = {
      {"127.0.0.1:8080/a/", "http://127.0.0.1:8080/a/", ""},
      {"https://ann:pw@127.0.0.1/", "https://127.0.0.1/", "ann"},
      // No password: not split, the text stays as given.
      {"http://ann@127.0.0.1/", "http://ann@127.0.0.1/", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string p = Project(("a" + std::to_string(n++) + ".ncx").c_str());
    ASSERT_EQ(Run({"--start", c.given, p}), 0) << Err;
    CProjectContents contents;
    std::string error;
    ASSERT_TRUE(ReadProject(p, contents, error)) << error;
    ASSERT_EQ(contents.Starts.size(), 1u);
    EXPECT_EQ(contents.Starts[0].Url, c.stored);
    EXPECT_EQ(contents.Starts[0].Account, c.account);
  }
}

}  // namespace
