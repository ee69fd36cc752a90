"""The zip holds the stripped program and the guide, named and written as a Japanese Windows
reads them: Shift-JIS names without the UTF-8 flag, Shift-JIS text with CR LF."""
import subprocess
import sys
import tempfile
import zipfile

script, build = sys.argv[1:]
with tempfile.TemporaryDirectory() as out:
    subprocess.run([script, build, out], check=True, stdout=subprocess.DEVNULL)
    with zipfile.ZipFile(out + "/mirunero-win64.zip") as z:
        entries = {i.filename.encode("cp437").decode("cp932") if not i.flag_bits & 0x800
                   else i.filename: i for i in z.infolist()}
        assert sorted(entries) == ["mirunero.exe", "はじめに.txt"], sorted(entries)
        exe = z.read(entries["mirunero.exe"])
        assert exe[:2] == b"MZ" and b".debug_info" not in exe, "the program is not stripped"
        guide = z.read(entries["はじめに.txt"])
        text = guide.decode("cp932")
        assert b"\r\n" in guide and b"\n" not in guide.replace(b"\r\n", b""), "not CR LF"
        for words in ("setup.ini", "Shift", "995", "465"):
            assert words in text, words
print("ok")
