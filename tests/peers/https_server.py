"""The HTTPS form of http_server.py: the same paths under a certificate made at start-up."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_server  # noqa: E402

if __name__ == "__main__":
    http_server.main(tls=True)
