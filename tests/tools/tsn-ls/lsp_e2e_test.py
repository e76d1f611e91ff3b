#!/usr/bin/env python3
"""The language server as an editor starts it: tsn-ls on a pipe, spoken to
with the protocol's framing, bad messages among the good ones.

usage: lsp_e2e_test.py <tsn-ls>   (a command with arguments, e.g. "wine tsn-ls.exe", is split as a shell would)"""
import os
import shlex
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402

SERVER = None
URI = "file:///tmp/song.tsn"


def text_document(uri=URI):
    return {"textDocument": {"uri": uri}}


def at(line, character, uri=URI):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


class Session(unittest.TestCase):
    def start(self):
        client = Client(shlex.split(SERVER))
        answer = client.request("initialize", {"processId": os.getpid(), "capabilities": {}})
        self.assertIn("capabilities", answer["result"])
        client.notify("initialized", {})
        return client

    def open(self, client, text, uri=URI):
        client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "tsn", "version": 1, "text": text}})
        return client.diagnostics(uri)

    def test_a_session_from_initialize_to_exit(self):
        client = self.start()
        score = ('(* Zoë’s tune *) [ \\motif<"a">( c1/4 d ) \\play<"a"> xy e |\n'
                 '  \\play<"b"> f ]\n')
        published = self.open(client, score)
        got = [(d["range"]["start"]["line"], d["range"]["start"]["character"],
                d["range"]["end"]["character"], d["severity"], d["message"].split("\n")[0])
               for d in published["diagnostics"]]
        # The unknown name itself is underlined (the reader notices it at
        # the note after it), counted in UTF-16 units after the comment's
        # non-ASCII characters.
        xy = score.index("xy")
        self.assertEqual(got[0], (0, xy, xy + 2, 1, "Unknown notename, replaced by rest."), got)
        self.assertEqual((got[1][0], got[1][3]), (1, 2), got)
        self.assertTrue(got[1][4].startswith("Unknown motif 'b'"), got)

        hover = client.request("textDocument/hover", at(0, 33))["result"]
        self.assertIn("MIDI key 60", hover["contents"]["value"])
        self.assertEqual(hover["range"]["start"], {"line": 0, "character": 32})

        definition = client.request("textDocument/definition", at(0, 48))["result"]
        self.assertEqual(definition, [{"uri": URI, "range": {
            "start": {"line": 0, "character": 27}, "end": {"line": 0, "character": 28}}}])

        items = client.request("textDocument/completion", at(1, 3))["result"]["items"]
        self.assertIn("\\tempo", [i["label"] for i in items])

        edits = client.request("textDocument/formatting", {
            **text_document(), "options": {"tabSize": 2, "insertSpaces": True}})["result"]
        self.assertEqual(edits, [])

        self.assertIsNone(client.request("shutdown")["result"])
        client.notify("exit")
        self.assertEqual(client.close(), 0)

    def test_bad_messages_get_errors_and_the_server_goes_on(self):
        client = self.start()
        # A header without a length, a body that is no JSON, a length past
        # what the server reads (its body never sent: the input ends there).
        client.send_raw(b"Content-Type: x\r\n\r\n")
        self.assertEqual(client.wait(lambda m: "error" in m)["error"]["code"], -32700)
        client.send_raw(b"Content-Length: 5\r\n\r\n{nope")
        error = client.wait(lambda m: "error" in m)["error"]
        self.assertEqual((error["code"], error["message"]),
                         (-32700, "the message is no valid JSON (at char 1)"))
        self.assertEqual(client.request("no/such")["error"]["code"], -32601)
        # Ids that are no UTF-8: the answers still are (a lone surrogate's
        # escape comes back as it was sent).
        for raw, expected in [(b'"\\udc80x"', "\udc80x"), (b'"\xff"', "\ufffd")]:
            body = b'{"jsonrpc":"2.0","id":%s,"method":"no/such"}' % raw
            client.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            self.assertEqual(client.wait(lambda m: "error" in m)["id"], expected)
        # A line of any length, invalid UTF-8 escaped into the text, a score
        # nested past the parser's stack: each gets its diagnostics.
        long_line = "[ " + "c " * 200000 + "]\n"
        self.assertEqual(self.open(client, long_line, "file:///long.tsn")["diagnostics"], [])
        broken = self.open(client, "[ c \udc80 d ]", "file:///broken.tsn")
        self.assertTrue(broken["diagnostics"])
        deep = self.open(client, "[ " + "\\stacc( " * 20000 + "c ]", "file:///deep.tsn")
        self.assertTrue(any(d["severity"] == 1 for d in deep["diagnostics"]))
        hover = client.request("textDocument/hover", at(0, 2, "file:///long.tsn"))
        self.assertIn("result", hover)
        client.send_raw(b"Content-Length: 99999999999\r\n\r\n")
        self.assertEqual(client.close(), 1)  # the input ended without shutdown

    def test_a_message_framed_wrongly_costs_only_itself(self):
        # The body of a message whose length is missing or wrong runs into
        # the next header: the server finds the next message by it, and
        # answers that one. A trailing blank after the length is no fault.
        def body(request_id):
            return b'{"jsonrpc":"2.0","id":%d,"method":"no/such"}' % request_id
        padding = b'Content-Length: 40\r\n\r\n{"jsonrpc":"2.0","method":"initialized"}'
        cases = [
            ("no length", b"Content-Type: x\r\n\r\n" + body(1), True),
            ("too short", b"Content-Length: 10\r\n\r\n" + body(2), True),
            # (A notification after it, which it takes in.)
            ("too long", b"Content-Length: %d\r\n\r\n" % (len(body(3)) + 30) + body(3) + padding,
             True),
            ("not a number", b"Content-Length: many\r\n\r\n" + body(4), True),
            ("blank after it", b"Content-Length: %d \r\n\r\n" % len(body(5)) + body(5), False),
        ]
        client = self.start()
        for name, frame, broken in cases:
            with self.subTest(name):
                client.send_raw(frame)
                answer = client.request("no/such")
                self.assertEqual(answer["error"]["code"], -32601)
                errors = [m for m in client.pending if "error" in m]
                client.pending.clear()
                if broken:
                    # One parse error, for the broken message alone (a
                    # length too long also takes in the next header).
                    self.assertEqual([m["error"]["code"] for m in errors], [-32700], errors)
                else:
                    self.assertEqual([m["id"] for m in errors], [5], errors)
        # A header line of megabytes (another message's remains) before one.
        client.send_raw(b"x" * 3000000 + b"Content-Length: %d\r\n\r\n" % len(body(9)) + body(9))
        self.assertEqual(client.wait(lambda m: m.get("id") == 9)["error"]["code"], -32601)
        client.request("shutdown")
        client.notify("exit")
        self.assertEqual(client.close(), 0)

    def test_the_configuration_file_beside_the_score_counts(self):
        # As "tsn2midi song" run in the score's folder: its first line of a
        # register wins; the folder's name holds a blank (%20 in the URI).
        client = self.start()
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "my scores")
            os.mkdir(folder)
            with open(os.path.join(folder, "tsn2midi.cfg"), "w") as f:
                f.write("% dynamics\n-sdff,0.95\n-sdff,0.5\n-sdsubito,0.3\n")
            score = '[ \\intens<"ff"> c ]\n'
            uri = "file://" + urllib.parse.quote(os.path.join(folder, "song.tsn"))
            self.assertEqual(self.open(client, score, uri)["diagnostics"], [])
            hover = client.request("textDocument/hover", at(0, score.index(" c") + 1, uri))
            self.assertIn("velocity 120", hover["result"]["contents"]["value"])
            names = client.request("textDocument/completion", at(0, score.index("ff"), uri))
            self.assertIn("subito", [i["label"] for i in names["result"]["items"]])
            alone = self.open(client, score, "file://" + urllib.parse.quote(os.path.join(tmp, "x.tsn")))
            self.assertTrue(any("'ff'" in d["message"] for d in alone["diagnostics"]), alone)
        client.request("shutdown")
        client.notify("exit")
        self.assertEqual(client.close(), 0)

    def test_exit_without_shutdown_fails(self):
        client = self.start()
        client.notify("exit")
        self.assertEqual(client.close(), 1)


if __name__ == "__main__":
    SERVER = sys.argv.pop(1)
    unittest.main()
