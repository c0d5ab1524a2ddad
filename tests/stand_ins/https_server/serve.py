#!/usr/bin/env python3
"""Loopback HTTPS server for the update tests.

Paths:
  /root/<name>       a file of the scratch root (feeds the tests write)
  /files/<name>      a file of the build's bin folder (the stand-in installer)
  /status/<code>     that status with an empty body (204, 304, 404, ...)
  /size/<n>          200 with a body of exactly n bytes
  /slow[/<s>]        waits s seconds (30 by default) before it answers
  /broken            promises 100000 bytes, sends 10 and closes
  /to-http/<name>    302 to the same file over plain HTTP
  /to-host/<host>/<path>  302 to /<path> on that host name, same scheme and port
The same server also answers on 127.0.0.1:443 when it can bind there (root): the updater only
downloads from port 443. "port443" in the info file says whether it does.
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import threading
import time


def make_handler(root, files, port_holder):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            print(fmt % args, flush=True)

        def send_body(self, code, body, length=None):
            self.send_response(code)
            self.send_header("Content-Length", str(len(body) if length is None else length))
            self.end_headers()
            self.wfile.write(body)

        def send_file(self, folder, name):
            path = os.path.join(folder, os.path.basename(name))
            if not os.path.isfile(path):
                self.send_body(404, b"")
                return
            with open(path, "rb") as handle:
                self.send_body(200, handle.read())

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            parts = path.strip("/").split("/", 1)
            head, rest = parts[0], (parts[1] if len(parts) > 1 else "")
            if head == "root":
                self.send_file(root, rest)
            elif head == "files":
                self.send_file(files, rest)
            elif head == "status":
                code = int(rest)
                self.send_response(code)
                if code not in (204, 304):
                    self.send_header("Content-Length", "0")
                self.end_headers()
            elif head == "size":
                self.send_body(200, b"x" * int(rest))
            elif head == "slow":
                time.sleep(int(rest) if rest else 30)
                self.send_body(200, b"{}")
            elif head == "broken":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"0123456789")
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
            elif head == "to-host":
                host, target = (rest.split("/", 1) + [""])[:2]
                port = self.server.server_address[1]
                self.send_response(302)
                self.send_header("Location", "https://%s%s/%s" % (host, "" if port == 443 else ":%d" % port, target))
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif head == "to-http":
                self.send_response(302)
                self.send_header("Location", "http://127.0.0.1:%d/files/%s" % (port_holder[0], rest))
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_body(404, b"")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--info", required=True)
    args = parser.parse_args()

    port_holder = [0]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args.root, args.files, port_holder))
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port_holder[0] = server.server_address[1]
    # "localhost" may resolve to ::1 first; answer there on the same port when the system allows.
    try:
        class Server6(http.server.ThreadingHTTPServer):
            address_family = socket.AF_INET6
        server6 = Server6(("::1", port_holder[0]), make_handler(args.root, args.files, port_holder))
        server6.daemon_threads = True
        server6.socket = context.wrap_socket(server6.socket, server_side=True)
        threading.Thread(target=server6.serve_forever, daemon=True).start()
    except OSError:
        pass
    port443 = False
    try:
        server443 = http.server.ThreadingHTTPServer(("127.0.0.1", 443), make_handler(args.root, args.files, port_holder))
        server443.daemon_threads = True
        server443.socket = context.wrap_socket(server443.socket, server_side=True)
        threading.Thread(target=server443.serve_forever, daemon=True).start()
        port443 = True
    except OSError as error:
        print("port 443 unavailable: %s" % error, flush=True)
    info = {"port": port_holder[0], "port443": port443, "root": os.path.abspath(args.root)}
    temporary = args.info + ".tmp"
    with open(temporary, "w") as handle:
        json.dump(info, handle)
    os.replace(temporary, args.info)
    server.serve_forever()


if __name__ == "__main__":
    main()
