"""The public header's paragraphs against the module-definition file: each
"Ordinal N." paragraph names the ordinal the .def gives the call declared
after it, and every call of the .def has such a paragraph.
Usage: check_header_ordinals.py HEADER DEF"""
import re
import sys


def header_ordinals(text):
    """(ordinal, name) of each paragraph: its "Ordinal N." and the first
    call declared after it."""
    found = []
    for paragraph in re.finditer(r"/\*\s*Ordinal (\d+)\.(.*?)\*/(.*?);", text, re.S):
        declared = re.search(r"\b(ascii_\w+)\s*\(", paragraph.group(3))
        found.append((int(paragraph.group(1)), declared.group(1) if declared else None))
    return found


def def_ordinals(text):
    return {name: int(number) for name, number in re.findall(r"^\s*(\w+)\s+@(\d+)", text, re.M)}


def main():
    header = open(sys.argv[1], encoding="ascii").read()
    exports = def_ordinals(open(sys.argv[2], encoding="ascii").read())
    problems = []
    seen = set()
    for ordinal, name in header_ordinals(header):
        if name is None:
            problems.append(f"Ordinal {ordinal}: no call declared after the paragraph")
        elif name not in exports:
            problems.append(f"Ordinal {ordinal}: {name} is not in the .def")
        elif exports[name] != ordinal:
            problems.append(f"{name}: Ordinal {ordinal} in the header, @{exports[name]} in the .def")
        seen.add(name)
    for name in sorted(set(exports) - seen):
        problems.append(f"{name} (@{exports[name]}): no paragraph with its ordinal in the header")
    for problem in problems:
        print(problem)
    if not exports:
        print("the .def lists no exports")
        return 1
    print(f"{len(exports)} exports, {'problems' if problems else 'all as the .def gives them'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
