"""A real HTTP file server for tests: serves FOLDER on a free port of 127.0.0.1 (Python's http.server).

usage: http_peer.py FOLDER
Prints "PORT <n>" once it listens. A file whose name starts with "cut-" is announced with its full length but
only its first half is sent before the connection closes: a server that stops in the middle of a file.
A file whose name starts with "slow-" is sent 4 KiB at a time, 20 pieces a second.
"""
import functools
import http.server
import os
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def copyfile(self, source, outputfile):
        if os.path.basename(self.path).startswith("cut-"):
            data = source.read()
            outputfile.write(data[: len(data) // 2])
            outputfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if os.path.basename(self.path).startswith("slow-"):
            while piece := source.read(4096):
                outputfile.write(piece)
                outputfile.flush()
                time.sleep(0.05)
            return
        super().copyfile(source, outputfile)


server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1])
)
print("PORT %d" % server.server_address[1], flush=True)


def exit_with_parent():
    # The test holds our stdin open; when it ends (even by a crash) the server ends too.
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=exit_with_parent, daemon=True).start()
server.serve_forever()
