"""Parses a multipart/form-data body with the standard library's e-mail
parser and prints what it found as JSON, so the C++ tests can check the body
against an implementation of the format that is not ours.

Usage: multipart_parts.py <content-type header value> <body file>
"""
import email.policy
import json
import sys
from email.parser import BytesParser


def main():
    content_type, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        body = f.read()
    head = b"Content-Type: " + content_type.encode("ascii") + b"\r\n\r\n"
    message = BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    parts = []
    defects = [type(d).__name__ for d in message.defects]
    if message.is_multipart():
        for part in message.iter_parts():
            defects += [type(d).__name__ for d in part.defects]
            parts.append({
                "name": part.get_param("name", header="content-disposition"),
                "filename": part.get_filename(),
                "contentType": part["Content-Type"],
                "headers": [k for k, _ in part.items()],
                "payloadHex": (part.get_payload(decode=True) or b"").hex(),
            })
    print(json.dumps({
        "multipart": message.is_multipart(),
        "boundary": message.get_boundary(),
        "defects": defects,
        "epilogue": message.epilogue or "",
        "parts": parts,
    }))


if __name__ == "__main__":
    main()
