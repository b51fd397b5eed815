// Codex configurations as users write them, merged, merged again, read for
// state and removed, every result read back as Codex's TOML reader would.

#include "KestrelCore/Agents/MCPConfigWriter.hpp"

#include <gtest/gtest.h>

#include <span>

#include "KestrelCore/Agents/CodexConfigReading.hpp"

namespace Kestrel::MCPConfigWriterTOMLTests {
namespace {

using State = MCPConfigWriter::EntryState;

// One writer shared by every test here; its bridgePath is the command each merge writes and each
// state is judged against.
const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/.quibo/bin/quibo-mcp"};
// Codex's plan is dereferenced without a check when the tests load, and every TOML merge, state,
// removal and repair call below takes it.
const MCPConfigPlan codex = *writer.plan(AgentClient::codex);

// The exact text a merge appends for this writer: the header, the bridge path as command and empty
// args, each line ended by a line feed.
const std::string section = "[mcp_servers.quibo]\ncommand = \"/Users/me/.quibo/bin/quibo-mcp\"\nargs = []\n";
// The section as it replaces a table in place: the line end that follows
// is the file's.
const std::string lines = section.substr(0, section.size() - 1);
// A quoted TOML string holding another bridge path, so a server whose command is this reads as
// State::different rather than matches.
const std::string old = "\"/old/.quibo/bin/quibo-mcp\"";

using CodexConfigReading::read;

// One user file and what each step must make of it; check runs the steps in order on text and
// compares each result with a field.
struct Fixture {
  std::string_view name;
  std::string text;
  // What entryState must report for text before anything is merged.
  State before;
  std::string merged;                  // equal to text where the merge cannot be done
  std::optional<std::string> removed;  // none: nothing to remove
};

// In the first fixture the old table and the blank line after it give way to lines, and the line
// end it lacks is the one before the indented header, so no blank line is left there; removal
// drops the same span. Header-like lines inside strings and arrays never start or end the table.
// In a CRLF file the written section still ends its lines with bare line feeds while the rest
// keeps CRLF.
const Fixture fixtures[] = {
    {"indented next table",
     "model = \"o3\"\n\n[mcp_servers.quibo]\ncommand = " + old + "\nargs = []\n\n  [profiles.work]\n  model = \"o4\"\n",
     State::different, "model = \"o3\"\n\n" + lines + "\n  [profiles.work]\n  model = \"o4\"\n",
     "model = \"o3\"\n\n  [profiles.work]\n  model = \"o4\"\n"},
    {"comments after headers",
     "model = \"o3\"\n\n[mcp_servers.quibo] # added by QUIBO\ncommand = \"/Users/me/.quibo/bin/quibo-mcp\"\nargs = "
     "[]\n\n[profiles.fast]  # quick\nmodel = \"o4-mini\"\n",
     State::matches, "model = \"o3\"\n\n" + lines + "\n[profiles.fast]  # quick\nmodel = \"o4-mini\"\n",
     "model = \"o3\"\n\n[profiles.fast]  # quick\nmodel = \"o4-mini\"\n"},
    {"arrays of tables around the table",
     "[[profiles]]\nname = \"a\"\n\n[mcp_servers.quibo]\ncommand = " + old + "\n\n[[profiles]]\nname = \"b\"\n",
     State::different, "[[profiles]]\nname = \"a\"\n\n" + lines + "\n[[profiles]]\nname = \"b\"\n",
     "[[profiles]]\nname = \"a\"\n\n[[profiles]]\nname = \"b\"\n"},
    {"multi-line string with header lines in the table",
     "a = 1\n\n[mcp_servers.quibo]\ncommand = " + old +
         "\ndescription = \"\"\"\n[profiles.fake]\n  [mcp_servers.other] \\\"\"\"\n\"\"\"\n\n[other]\nb = 2\n",
     State::different, "a = 1\n\n" + lines + "\n[other]\nb = 2\n", "a = 1\n\n[other]\nb = 2\n"},
    {"header lines inside a literal string and an array, no table",
     "notes = '''\n[mcp_servers.quibo]\nis how the table starts\n'''\nmatrix = [\n  [1, 2], # [x]\n  [3, 4],\n]\n\n"
     "[other]\nb = 2\n",
     State::different,
     "notes = '''\n[mcp_servers.quibo]\nis how the table starts\n'''\nmatrix = [\n  [1, 2], # [x]\n  [3, 4],\n]\n\n"
     "[other]\nb = 2\n\n" +
         section,
     std::nullopt},
    {"CRLF", "a = 1\r\n\r\n[mcp_servers.quibo]\r\ncommand = " + old + "\r\nargs = []\r\n\r\n[other]\r\nb = 2\r\n",
     State::different, "a = 1\r\n\r\n" + lines + "\n[other]\r\nb = 2\r\n", "a = 1\r\n\r\n[other]\r\nb = 2\r\n"},
    {"CRLF, no table", "a = 1\r\n", State::missing, "a = 1\r\n\n" + section, std::nullopt},
    {"no final line feed", "a = 1\n\n[mcp_servers.quibo]\ncommand = " + old, State::different, "a = 1\n\n" + section,
     "a = 1\n"},
    {"no final line feed, no table", "a = 1", State::missing, "a = 1\n\n" + section, std::nullopt},
    // The user's own blank lines stay; only the one a merge writes goes.
    {"blank lines at the end, no table", "a = 1\n\n\n", State::missing, "a = 1\n\n\n\n" + section, std::nullopt},
    {"two blank lines above the table",
     "a = 1\n\n\n[mcp_servers.quibo]\ncommand = " + old + "\n\n[other]\nb = 2\n", State::different,
     "a = 1\n\n\n" + lines + "\n[other]\nb = 2\n", "a = 1\n\n\n[other]\nb = 2\n"},
    {"byte order mark", "\xEF\xBB\xBF[mcp_servers.quibo]\ncommand = " + old + "\n", State::different,
     "\xEF\xBB\xBF" + section, "\xEF\xBB\xBF"},
    {"inline table under [mcp_servers]",
     "[mcp_servers]\nother = { command = \"npx\", args = [\"-y\", \"x\"] }\nquibo = { command = " + old +
         ", args = [] }\n\n[profiles.a]\nb = 1\n",
     State::different,
     "[mcp_servers]\nother = { command = \"npx\", args = [\"-y\", \"x\"] }\n\n[profiles.a]\nb = 1\n\n" + section,
     "[mcp_servers]\nother = { command = \"npx\", args = [\"-y\", \"x\"] }\n\n[profiles.a]\nb = 1\n"},
    {"dotted keys at the top level",
     "model = \"o3\"\nmcp_servers.quibo.command = \"/Users/me/.quibo/bin/quibo-mcp\"\nmcp_servers.quibo.args = []\n\n"
     "[profiles.a]\nb = 1\n",
     State::matches, "model = \"o3\"\n\n[profiles.a]\nb = 1\n\n" + section, "model = \"o3\"\n\n[profiles.a]\nb = 1\n"},
    {"dotted keys under [mcp_servers], one of them quoted and over several lines",
     "[mcp_servers]\nquibo.command = " + old +
         "\nquibo.env = { KEY = \"1\" }\n  \"quibo\".args = [\n    \"--verbose\",\n  ]\nother.command = \"x\"\n",
     State::different, "[mcp_servers]\nother.command = \"x\"\n\n" + section, "[mcp_servers]\nother.command = \"x\"\n"},
    {"quoted header", "[ mcp_servers . \"quibo\" ]\ncommand = " + old + "\n\n[other]\nx = 1\n", State::different,
     lines + "\n[other]\nx = 1\n", "\n[other]\nx = 1\n"},
    {"commented header above the real one",
     "# [mcp_servers.quibo]\n# command = " + old + "\nmodel = \"o3\"\n\n" + section, State::matches,
     "# [mcp_servers.quibo]\n# command = " + old + "\nmodel = \"o3\"\n\n" + section,
     "# [mcp_servers.quibo]\n# command = " + old + "\nmodel = \"o3\"\n"},
    {"sub-tables of the server, one of them apart",
     "a = 1\n\n[mcp_servers.quibo]\ncommand = " + old +
         "\n\n[mcp_servers.quibo.env]\nKEY = \"1\"\n\n[other]\nx = 1\n\n[mcp_servers.quibo.tools.x]\ny = 2\n",
     State::different,
     "a = 1\n\n" + lines +
         "\n[mcp_servers.quibo.env]\nKEY = \"1\"\n\n[other]\nx = 1\n\n[mcp_servers.quibo.tools.x]\ny = 2\n",
     "a = 1\n\n[other]\nx = 1\n"},
    // Spellings the table cannot replace: the text comes back unchanged,
    // and the state tells that the entry is not the one written.
    {"server inside an inline mcp_servers",
     "mcp_servers = { quibo = { command = " + old + ", args = [] }, other = { command = \"x\" } }\n", State::different,
     "mcp_servers = { quibo = { command = " + old + ", args = [] }, other = { command = \"x\" } }\n", std::nullopt},
    {"inline mcp_servers without the server", "mcp_servers = { other = { command = \"x\" } }\n", State::missing,
     "mcp_servers = { other = { command = \"x\" } }\n", std::nullopt},
    {"server as a string", "[mcp_servers]\nquibo = " + old + "\n", State::different,
     "[mcp_servers]\nquibo = " + old + "\n", "[mcp_servers]\n"},
    {"server as an array of tables", "[[mcp_servers.quibo]]\ncommand = " + old + "\n", State::different,
     "[[mcp_servers.quibo]]\ncommand = " + old + "\n", ""},
    {"sub-table named like a key of the table", "[mcp_servers.quibo.args]\nx = 1\n", State::different,
     "[mcp_servers.quibo.args]\nx = 1\n", ""},
    // The entry as written, where the agent reads no server table: what the
    // merge leaves alone never reads as the entry it writes.
    {"current entry as an array of tables", "[[mcp_servers.quibo]]\n" + section.substr(20), State::different,
     "[[mcp_servers.quibo]]\n" + section.substr(20), ""},
    {"current table inside a list of mcp_servers", "[[mcp_servers]]\nname = \"x\"\n" + section, State::different,
     "[[mcp_servers]]\nname = \"x\"\n" + section, "[[mcp_servers]]\nname = \"x\"\n"},
    // A sub-table's keys are its own, not the server's.
    {"only a sub-table, holding a current command",
     "[mcp_servers.quibo.env]\ncommand = \"/Users/me/.quibo/bin/quibo-mcp\"\n", State::different,
     "[mcp_servers.quibo.env]\ncommand = \"/Users/me/.quibo/bin/quibo-mcp\"\n\n" + section, ""},
    {"dotted keys of a sub-table", "mcp_servers.quibo.env.command = \"/Users/me/.quibo/bin/quibo-mcp\"\n",
     State::different, section, ""},
};

// A name that is no bare key, written as a quoted key and found in every
// spelling.
const MCPConfigWriter dotted{"qui.bo", "", "/Users/me/.quibo/bin/quibo-mcp"};
// The name holds a dot, so it goes in double quotes and the header names one key rather than two
// nested tables.
const std::string dottedSection =
    "[mcp_servers.\"qui.bo\"]\ncommand = \"/Users/me/.quibo/bin/quibo-mcp\"\nargs = []\n";

// The literal, double-quoted and escaped spellings of the key all name the server. The bare
// spelling names a table bo inside a table qui, so it reads as missing and the merge appends a
// section after it.
const Fixture dottedFixtures[] = {
    {"quoted name, no table", "a = 1\n", State::missing, "a = 1\n\n" + dottedSection, std::nullopt},
    {"quoted name, a literal key", "a = 1\n\n[mcp_servers.'qui.bo']\ncommand = " + old + "\n\n[other]\nb = 2\n",
     State::different, "a = 1\n\n" + dottedSection.substr(0, dottedSection.size() - 1) + "\n[other]\nb = 2\n",
     "a = 1\n\n[other]\nb = 2\n"},
    {"quoted name, escaped", "[ mcp_servers . \"qui\\u002Ebo\" ]\ncommand = \"/Users/me/.quibo/bin/quibo-mcp\"\n",
     State::matches, dottedSection, ""},
    // Unquoted, as an earlier writer wrote it: a table "bo" inside "qui".
    {"quoted name, written bare", "[mcp_servers.qui.bo]\ncommand = " + old + "\n", State::missing,
     "[mcp_servers.qui.bo]\ncommand = " + old + "\n\n" + dottedSection, std::nullopt},
};

// Runs each fixture through entryState, isConfigured, mergeTOML and removeTOML, and reads every
// result back with the same TOML reader. besidesServer reduces a parsed file to what lies outside
// this writer's server, and that part must be the same before and after any merge or removal.
void check(const MCPConfigWriter& writer, std::span<const Fixture> table) {
  const std::string& name = writer.serverName;
  const auto besidesServer = [&](const toml::table& read) { return CodexConfigReading::besidesServer(read, name); };
  for (const Fixture& f : table) {
    SCOPED_TRACE(f.name);
    const std::optional<toml::table> before = read(f.text);
    // A fixture that is not valid TOML would test nothing, so it is reported and the rest of the
    // table still runs.
    if (!before) {
      ADD_FAILURE() << "the fixture does not read: " << f.text;
      continue;
    }
    EXPECT_EQ(writer.entryState(f.text, codex), f.before);
    // Any entry that is there counts as configured, even a different one; for missing entries the
    // result is not checked.
    EXPECT_TRUE(writer.isConfigured(f.text, codex) || f.before == State::missing);

    const std::string merged = writer.mergeTOML(f.text, codex);
    EXPECT_EQ(merged, f.merged);
    const std::optional<toml::table> after = read(merged);
    EXPECT_TRUE(after) << merged;
    // Where the merge returned the text as it was, the server there is not the written one, so its
    // fields are not checked.
    if (after && merged != f.text) {
      EXPECT_EQ((*after)["mcp_servers"][name]["command"].value<std::string>(), writer.bridgePath);
      const toml::array* args = (*after)["mcp_servers"][name]["args"].as_array();
      EXPECT_TRUE(args && args->empty());
      EXPECT_EQ(besidesServer(*after), besidesServer(*before));
    }
    // After a change, or where the entry already matched and came back unchanged, the file holds
    // the current entry and nothing calls for a repair.
    if (merged != f.text || f.before == State::matches) {
      EXPECT_EQ(writer.entryState(merged, codex), State::matches);
      EXPECT_FALSE(writer.isStaleBridgeEntry(merged, codex));
    }
    EXPECT_EQ(writer.mergeTOML(merged, codex), merged);

    // Removal works on the original text; where f.removed is nullopt, nothing may be removed and
    // the result must be nullopt too.
    const std::optional<std::string> removed = writer.removeTOML(f.text, codex);
    EXPECT_EQ(removed, f.removed);
    if (removed) {
      const std::optional<toml::table> rest = read(*removed);
      EXPECT_TRUE(rest) << *removed;
      if (rest) {
        EXPECT_EQ(besidesServer(*rest), besidesServer(*before));
        // No key of the server's name may remain, not even an empty table or a sub-table that lay
        // apart from it.
        EXPECT_FALSE((*rest)["mcp_servers"][name]);
      }
    }
    if (merged != f.text) {
      const std::optional<std::string> unmerged = writer.removeTOML(merged, codex);
      EXPECT_TRUE(unmerged);
      // A file that held nothing of the server's comes back as it was.
      if (unmerged && !(*before)["mcp_servers"][name] && f.text.ends_with('\n')) {
        EXPECT_EQ(*unmerged, f.text);
      }
    }
  }
}

TEST(MCPConfigWriterTOML, MergesStatesAndRemovalsOfUsersFiles) { check(writer, fixtures); }

TEST(MCPConfigWriterTOML, WritesANameThatIsNoBareKeyQuoted) {
  // tomlSection for the dotted name must be exactly dottedSection before the fixtures compare
  // merges against it.
  EXPECT_EQ(dotted.tomlSection(), dottedSection);
  check(dotted, dottedFixtures);
}

TEST(MCPConfigWriterTOML, RepairSettlesOnTheRealTable) {
  // A stale mention in a comment above a current table asks for nothing.
  const std::string current = "# [mcp_servers.quibo]\n# command = " + old + "\n\n" + section;
  // The commented lines hold the old path, but only the real table below is read, and it matches.
  EXPECT_FALSE(writer.isStaleBridgeEntry(current, codex));
  // With nothing to rewrite, repaired gives nullopt rather than a copy of the text.
  EXPECT_EQ(writer.repaired(current, codex), std::nullopt);
  // A stale real table below a current mention is repaired once.
  const std::string stale =
      "# [mcp_servers.quibo] command = \"/Users/me/.quibo/bin/quibo-mcp\"\n\n"
      "[mcp_servers.quibo]\ncommand = " +
      old + "\n";
  EXPECT_EQ(writer.entryState(stale, codex), State::different);
  const std::optional<std::string> fixed = writer.repaired(stale, codex);
  ASSERT_TRUE(fixed);
  // Only the real table is replaced; the comment above it stays as written.
  EXPECT_EQ(*fixed, "# [mcp_servers.quibo] command = \"/Users/me/.quibo/bin/quibo-mcp\"\n\n" + section);
  // Repairing the repaired text gives nullopt, so a second repair changes nothing.
  EXPECT_EQ(writer.repaired(fixed, codex), std::nullopt);
  // A stale server the writer cannot rewrite asks for no repair that
  // changes nothing.
  const std::string closed = "mcp_servers = { quibo = { command = " + old + " } }\n";
  // The inline table holds an old command, yet repaired gives nullopt because the merge leaves
  // that spelling as it is.
  EXPECT_EQ(writer.repaired(closed, codex), std::nullopt);
}

// A carriage return with no line feed after it ends a line in state, merge and repair alike, so
// the header before it is still a header.
TEST(MCPConfigWriterTOML, ReadsALoneCarriageReturnAsALineEndInEveryStep) {
  const struct {
    std::string text;
    State before;
    std::string merged;
  } cases[] = {
      {"[mcp_servers.quibo]\r", State::different, section},
      {"[mcp_servers.quibo]\rcommand = \"x\"", State::different, section},
      {"[mcp_servers.quibo]\rcommand = \"/Users/me/.quibo/bin/quibo-mcp\"\rargs = []\r[other]\r", State::matches,
       lines + "\r[other]\r\n"},
      {"a = 1\r[mcp_servers.quibo.env]\rcommand = " + old + "\r", State::different,
       "a = 1\r[mcp_servers.quibo.env]\rcommand = " + old + "\r\n\n" + section},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(writer.entryState(c.text, codex), c.before);
    // None of these is stale: the server has no command, has "x", or has no command of its own,
    // the old path sitting in its env sub-table.
    EXPECT_FALSE(writer.isStaleBridgeEntry(c.text, codex));
    const std::string merged = writer.mergeTOML(c.text, codex);
    // In the third case the entry already matches, yet the merge gives lines, then the rest, with
    // a line feed added after the last carriage return; in the fourth, a blank line and section
    // follow that carriage return.
    EXPECT_EQ(merged, c.merged);
    EXPECT_EQ(writer.mergeTOML(merged, codex), merged);
    EXPECT_EQ(writer.entryState(merged, codex), State::matches);
  }
  // A stale table behind a lone carriage return is repaired in place, once.
  const std::string stale = "[mcp_servers.quibo]\rcommand = " + old + "\r";
  EXPECT_TRUE(writer.isStaleBridgeEntry(stale, codex));
  // The stale table and the carriage return that ends it are replaced as a whole by section, line
  // feeds and all.
  EXPECT_EQ(writer.repaired(stale, codex), section);
}

TEST(MCPConfigWriterTOML, BridgePathsWithBackslashesReadAsWritten) {
  // A bridge path with a backslash, which a TOML basic string has to escape.
  const MCPConfigWriter odd{"quibo", "", "/Users/me/odd\\dir/quibo-mcp"};
  const std::string merged = odd.mergeTOML("a = 1\n", codex);
  EXPECT_EQ(odd.entryState(merged, codex), State::matches);
  EXPECT_FALSE(odd.isStaleBridgeEntry(merged, codex));
  EXPECT_EQ(odd.repaired(merged, codex), std::nullopt);
  const std::optional<toml::table> table = read(merged);
  ASSERT_TRUE(table);
  // Read back by the TOML reader, the command is the path itself, so the backslash was escaped on
  // writing and is unescaped again when the state is read.
  EXPECT_EQ((*table)["mcp_servers"]["quibo"]["command"].value<std::string>(), odd.bridgePath);
  // Another path with its backslash escaped as TOML asks counts as a stale bridge entry.
  EXPECT_TRUE(odd.isStaleBridgeEntry("[mcp_servers.quibo]\ncommand = \"/Users/me/old\\\\dir/quibo-mcp\"\n", codex));
  // Escapes of all kinds read as the characters they stand for.
  const MCPConfigWriter quoted{"quibo", "", "/Users/me/odd\\dir \"x\"/quibo-mcp"};
  // The command mixes unicode and backslash escapes that read back as quoted's bridge path, and
  // the quoted path in the trailing comment is ignored, so the entry is not stale.
  EXPECT_FALSE(quoted.isStaleBridgeEntry(
      "[mcp_servers.quibo]\ncommand = \"/Users/me/odd\\u005Cdir \\u0022x\\\"/quibo-mcp\" # \"/b/quibo-mcp\"\n", codex));
  // A merge with no file at all writes a section that the writer's own state reads as matching.
  EXPECT_EQ(quoted.entryState(quoted.mergeTOML(std::nullopt, codex), codex), State::matches);
}

}  // namespace
}  // namespace Kestrel::MCPConfigWriterTOMLTests
