// Drives quibo-mcp with the official MCP TypeScript SDK client, so the
// handshake, framing and result shapes are checked by a client we did not
// write. Usage: node interop.mjs <path to quibo-mcp>
// Exits 0 when every check holds, 1 with a message otherwise.

import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const program = process.argv[2];
if (!program) {
  console.error("usage: node interop.mjs <quibo-mcp program>");
  process.exit(2);
}

const TIMEOUT_MS = 30_000;
const ticketID = "20250304-050607-K7QZ";
const ticketURI = `quibo://ticket/${ticketID}`;
const summary = "# Pay button overlaps the total\n\nSeen on the checkout screen.\n";

const home = mkdtempSync(join(tmpdir(), "quibo-interop-"));
let stderrText = "";
let transport;

function finish(code, message) {
  if (message) console.error(`McpSdkInterop: ${message}`);
  if (code !== 0 && stderrText) console.error(`quibo-mcp standard error:\n${stderrText}`);
  rmSync(home, { recursive: true, force: true });
  process.exit(code);
}

const timer = setTimeout(() => finish(1, `no result within ${TIMEOUT_MS / 1000} s`), TIMEOUT_MS);

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function writeTicket() {
  const folder = join(home, "QUIBO", "tickets", ticketID);
  mkdirSync(folder, { recursive: true });
  const ticket = {
    id: ticketID,
    createdAt: "2025-03-04T05:06:07.000Z",
    mode: "exact",
    platform: "ios",
    app: { name: "Shopfront", bundleId: "com.example.shopfront" },
    device: {
      model: "iPhone15,4",
      osName: "iOS",
      osVersion: "17.4",
      screen: { width: 393, height: 852 },
      scale: 3,
    },
    uiSnapshots: [
      {
        t: 0,
        framework: "swiftui",
        screen: { width: 393, height: 852 },
        root: {
          id: "n0",
          type: "window",
          frame: { x: 0, y: 0, width: 393, height: 852 },
          visible: true,
          children: [
            {
              id: "n1",
              type: "button",
              label: "Pay",
              frame: { x: 200, y: 700, width: 100, height: 44 },
              visible: true,
              children: [],
            },
          ],
        },
      },
    ],
  };
  writeFileSync(join(folder, "ticket.json"), JSON.stringify(ticket, null, 2) + "\n");
  writeFileSync(join(folder, "ticket.md"), summary);
}

async function main() {
  writeTicket();
  transport = new StdioClientTransport({
    command: program,
    args: [],
    env: { ...process.env, HOME: home },
    stderr: "pipe",
  });
  // The program promises never to write to standard error; anything there
  // (a sanitizer report, say) is a fault.
  transport.stderr?.on("data", (chunk) => {
    stderrText += chunk.toString();
  });

  const client = new Client({ name: "quibo-interop", version: "1.0.0" });
  await client.connect(transport);

  const { tools } = await client.listTools();
  check(tools.length === 20, `expected 20 tools, got ${tools.length}`);
  check(tools[0].name === "quibo_latest_ticket", `expected the first tool to be quibo_latest_ticket, got ${tools[0].name}`);

  const { prompts } = await client.listPrompts();
  check(prompts.length === 2, `expected 2 prompts, got ${prompts.length}`);

  const { resources } = await client.listResources();
  const uris = resources.map((r) => r.uri);
  check(uris.includes(ticketURI), `expected ${ticketURI} among resources, got ${JSON.stringify(uris)}`);

  const { contents } = await client.readResource({ uri: ticketURI });
  check(contents.length === 1, `expected one content item, got ${contents.length}`);
  check(contents[0].text === summary, `resource text differs from ticket.md: ${JSON.stringify(contents[0].text)}`);

  // Tool results: one non-empty text item and no error flag.
  for (const name of ["quibo_latest_ticket", "quibo_get_ui_tree"]) {
    const result = await client.callTool({ name, arguments: {} });
    check(result.isError !== true, `${name} answered an error: ${JSON.stringify(result.content)}`);
    const text = result.content?.[0]?.type === "text" ? result.content[0].text : "";
    check(text.length > 0, `${name} answered no text: ${JSON.stringify(result.content)}`);
    if (name === "quibo_latest_ticket") check(text.startsWith(summary), `${name} lacks the summary: ${JSON.stringify(text)}`);
    if (name === "quibo_get_ui_tree") check(text.includes("Pay"), `${name} lacks the Pay button: ${JSON.stringify(text)}`);
  }

  await client.close();
  check(stderrText === "", "quibo-mcp wrote to standard error");
}

main().then(
  () => {
    clearTimeout(timer);
    console.log("McpSdkInterop: 20 tools, 2 prompts, ticket resource read, 2 tool calls: ok");
    finish(0);
  },
  (error) => {
    clearTimeout(timer);
    transport?.close().catch(() => {});
    finish(1, error instanceof Error ? error.message : String(error));
  },
);
