"""A source client for the Icecast tests: sends a chained Ogg file to a mount at the pace of
its audio, as a live encoder would, then stays a moment so listeners get the end.

  ogg_source.py URL FILE     (URL: http://user:password@host:port/mount)

Each page goes out when its audio is due, by its granule position (48 kHz for Opus, the
stream's own rate for Vorbis), the links of the chain one after the other.
"""
import base64
import http.client
import struct
import sys
import time
import urllib.parse


def pages(data):
    position = 0
    while position + 27 <= len(data):
        if data[position:position + 4] != b"OggS":
            raise SystemExit("not an Ogg page at %d" % position)
        segments = data[position + 26]
        body = sum(data[position + 27:position + 27 + segments])
        length = 27 + segments + body
        flags = data[position + 5]
        granule = struct.unpack_from("<q", data, position + 6)[0]
        yield flags, granule, data[position:position + length], data[position + 27 + segments:position + length]
        position += length


def main(url, path):
    target = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
    connection.putrequest("PUT", target.path)
    credentials = base64.b64encode(("%s:%s" % (target.username, target.password)).encode())
    connection.putheader("Authorization", "Basic " + credentials.decode())
    connection.putheader("Content-Type", "application/ogg")
    connection.putheader("Ice-Public", "0")
    connection.endheaders()
    data = open(path, "rb").read()
    started = time.monotonic()
    link_start = 0.0   # seconds of the links before this one
    link_seconds = 0.0
    rate = 48000
    for flags, granule, page, body in pages(data):
        if flags & 0x02:  # a new link: its rate from its identification header
            link_start += link_seconds
            link_seconds = 0.0
            if body.startswith(b"\x01vorbis"):
                rate = struct.unpack_from("<I", body, 12)[0]
            else:
                rate = 48000
        if granule > 0:
            link_seconds = granule / rate
            due = started + link_start + link_seconds
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        connection.send(page)
    time.sleep(1.5)
    connection.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
