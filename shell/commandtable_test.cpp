// The command table of resources/ against the handlers: a command the table
// gives to the project document reaches one of its handlers, and the
// document takes no command the table gives to someone else.
#include <gtest/gtest.h>

#include "engine/runrules.h"
#include "resources/menus.h"
#include "shell/doccommands_test.h"
#include "shell/projectcmds.h"

namespace {

class CommandTable : public DocCommands {};

TEST_F(CommandTable, TheDocumentHandlesExactlyItsCommands) {
  AddAddress("http://a.test/");
  tree.Select(0);
  int document = 0;
  for (const CCommandInfo& c : GetCommandTable()) {
    for (UINT id = c.First; id <= c.Last; ++id) {
      const BOOL handled = doc.OnRunCommand(id) || doc.OnDocumentCommand(id);
      if (c.Owner == CommandOwner::Document) {
        ++document;
        EXPECT_TRUE(handled) << id << " belongs to the document, which has no handler for it";
      } else {
        EXPECT_FALSE(handled) << id << " does not belong to the document, which handles it";
      }
    }
  }
  EXPECT_GT(document, 30);
}

}  // namespace
