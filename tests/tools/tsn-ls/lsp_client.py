"""A small client of the language server protocol for tests: it starts a
server, frames messages with Content-Length, and collects what comes back."""
import json
import subprocess
import threading
import queue


class Client:
    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.inbox = queue.Queue()
        # Messages read while waiting for another one, oldest first.
        self.pending = []
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        out = self.proc.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    self.inbox.put(None)
                    return
                line = line.strip()
                if not line:
                    break
                name, _, value = line.partition(b":")
                if name.lower() == b"content-length":
                    length = int(value)
            self.inbox.put(json.loads(out.read(length)))

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def request(self, method, params=None):
        """Sends a request; returns its answer (notifications before it are kept)."""
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.wait(lambda m: m.get("id") == self.next_id)

    def wait(self, wanted, timeout=20):
        kept = []
        try:
            while True:
                m = self.inbox.get(timeout=timeout)
                if m is None:
                    raise EOFError("the server ended")
                if wanted(m):
                    return m
                kept.append(m)
        finally:
            for m in kept:
                self.pending.append(m)

    def diagnostics(self, uri, timeout=20):
        for i, m in enumerate(self.pending):
            if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
                del self.pending[i]
                return m["params"]
        m = self.wait(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                      and m["params"]["uri"] == uri, timeout)
        return m["params"]

    def close(self, timeout=20):
        self.proc.stdin.close()
        return self.proc.wait(timeout)
