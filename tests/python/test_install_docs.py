"""help(ascii_server) reads well wherever the package is installed: the
package says what it is, and every public name, and every public method and
attribute of a public class, says what it does."""

import inspect
import pydoc

import ascii_server
import pytest


def test_help_opens_with_the_package_docstring_and_lists_the_names():
    text = pydoc.render_doc(ascii_server, renderer=pydoc.plaintext)
    first_line = ascii_server.__doc__.strip().splitlines()[0]
    assert first_line in text
    for name in ascii_server.__all__:
        assert name in text


def documented_parts():
    """(qualified name, object) of every public name and its own public members."""
    for name in ascii_server.__all__:
        value = getattr(ascii_server, name)
        yield name, value
        if inspect.isclass(value):
            for member, attribute in vars(value).items():
                if not member.startswith("_") and (inspect.isroutine(attribute) or inspect.isdatadescriptor(attribute)):
                    yield name + "." + member, attribute


@pytest.mark.parametrize("name, value", list(documented_parts()), ids=lambda part: part if isinstance(part, str) else "")
def test_every_public_part_has_a_docstring(name, value):
    assert (inspect.getdoc(value) or "").strip(), name + " has no docstring"
