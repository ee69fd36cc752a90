"""An independent reader for the tests: prints the decoded fields of a mail file, UTF-8,
each followed by a NUL byte: the From display name, From address, To, Cc, Bcc, Subject,
charset, body, defects."""
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
sender = message["From"].addresses[0] if message["From"] else None
fields = [sender.display_name if sender else "", sender.addr_spec if sender else ""]
fields += [str(message.get(name, "")) for name in ("To", "Cc", "Bcc", "Subject")]
fields.append(message.get_content_charset() or "")
fields.append(message.get_content())
fields.append(" ".join(type(d).__name__ for d in message.defects))
sys.stdout.buffer.write(b"".join(f.encode("utf-8") + b"\0" for f in fields))
