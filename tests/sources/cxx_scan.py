# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""What a C++ source of this tree defines at namespace scope.

A small reader, not a compiler: it drops comments, texts and preprocessor
lines, splits the rest into tokens and follows the braces. At namespace
scope it takes each definition of a function (free, or a member defined
outside its class), of a variable and of a type, with its namespaces and
whether it is visible to other files (not static, not in an unnamed
namespace). It reads the code as this tree writes it; what it cannot place
it skips, so a check over it can miss a name but never invents one.
"""

import re
from dataclasses import dataclass

_TOKEN = re.compile(r"""
    (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<punct>::|->|\[\[|\]\]|""|''|==|!=|<=|>=|&&|\|\||[-+*/%&|^]=|.)
""", re.VERBOSE | re.DOTALL)


@dataclass
class Definition:
    kind: str          # "function", "variable", "type" or "namespace"
    name: str          # qualified: namespaces, then the class of a member
    line: int
    external: bool     # not static, not in an unnamed namespace
    constant: bool     # a variable declared const or constexpr


def _blank(match):
    """A comment, text or directive as spaces, its line ends kept."""
    return re.sub(r"[^\n]", " ", match.group(0))


def strip_source(text):
    """Comments, preprocessor lines and the insides of texts blanked out."""
    pattern = re.compile(r"""
        //[^\n]*
      | /\*.*?\*/
      | "(?:\\.|[^"\\\n])*"
      | '(?:\\.|[^'\\\n])*'
      | ^[ \t]*\#(?:\\\n|[^\n])*
    """, re.VERBOSE | re.DOTALL | re.MULTILINE)

    def replace(match):
        token = match.group(0)
        if token.startswith('"'):
            return '""' + " " * (len(token) - 2)
        if token.startswith("'"):
            return "''" + " " * (len(token) - 2)
        return _blank(match)

    return pattern.sub(replace, text)


def tokens(text):
    """(token, line) pairs of a stripped source."""
    line = 1
    out = []
    position = 0
    for match in _TOKEN.finditer(text):
        line += text.count("\n", position, match.start())
        position = match.start()
        token = match.group(0)
        if token.isspace():
            continue
        out.append((token, line))
    return out


_SKIPPED_STARTS = {"using", "typedef", "static_assert", "friend", "asm", "__asm__"}
_TYPE_KEYWORDS = {"class", "struct", "union", "enum"}
_AFTER_PARAMETERS = {"const", "noexcept", "override", "final", "volatile"}
_NOT_NAMES = {"__attribute__", "alignas", "decltype", "noexcept", "requires", "sizeof",
              "alignof", "throw", "__declspec", "operator"}


def _has_initializer(top):
    """Whether a declaration's top-level words hold an = that gives a value
    (not the name of operator=)."""
    return any(word == "=" and (index == 0 or top[index - 1] != "operator")
               for index, word in enumerate(top))


class _Reader:
    def __init__(self, toks):
        self.toks = toks
        self.position = 0
        self.definitions = []
        self.declared = []

    def matching(self, position, opening, closing):
        """The position just past the bracket that closes the one at position."""
        depth = 0
        while position < len(self.toks):
            token = self.toks[position][0]
            if token == opening:
                depth += 1
            elif token == closing:
                depth -= 1
                if depth == 0:
                    return position + 1
            position += 1
        return position

    def read_scope(self, namespaces, external):
        """Declarations up to the closing brace of the scope (or the end)."""
        declaration = []
        while self.position < len(self.toks):
            token, line = self.toks[self.position]
            if token == "}":
                self.position += 1
                return
            if token == ";":
                self.position += 1
                self.declaration(declaration, namespaces, external)
                declaration = []
                continue
            if token == "(":
                end = self.matching(self.position, "(", ")")
                declaration.extend(self.toks[self.position:end])
                self.position = end
                continue
            if token == "[[":
                self.position = self.matching(self.position, "[[", "]]")
                continue
            if token == "{":
                declaration = self.brace(declaration, namespaces, external)
                continue
            declaration.append((token, line))
            self.position += 1

    def brace(self, declaration, namespaces, external):
        """A brace at namespace scope: a namespace, a linkage block, a type,
        an initializer or a function body. Returns what is left of the
        declaration to go on with."""
        words = [token for token, _ in declaration]
        if "namespace" in words and "(" not in words:
            name = words[words.index("namespace") + 1:]
            self.position += 1
            if name:
                for part in name:
                    if part != "::" and part != "inline":
                        self.definitions.append(Definition(
                            "namespace", part, declaration[0][1], external, False))
                self.read_scope(namespaces + [n for n in name if n != "::"], external)
            else:
                self.read_scope(namespaces, False)
            return []
        if words[:1] == ["extern"] and words[1:2] == ['""'] and len(words) == 2:
            self.position += 1
            self.read_scope(namespaces, external)
            return []
        end = self.matching(self.position, "{", "}")
        top = self.top_level(declaration)
        if "(" in top and ":" in top[top.index("("):] and \
                re.match(r"[A-Za-z_]\w*$|>$", words[-1]) and words[-1] not in _AFTER_PARAMETERS:
            # A member initialized with braces in a constructor's list.
            declaration.extend(self.toks[self.position:end])
            self.position = end
            return declaration
        if any(word in _TYPE_KEYWORDS for word in top) and "(" not in top and "=" not in top:
            name = self.type_name(declaration)
            if name and words[0] not in _SKIPPED_STARTS:
                self.definitions.append(Definition(
                    "type", "::".join(namespaces + [name]), declaration[0][1], external, False))
            self.position = end
            # What follows the closing brace (a variable of the type) is not taken.
            return [("struct", declaration[0][1])]
        if _has_initializer(top) or "(" not in top:
            # An initializer: the rest of a variable's definition.
            declaration.extend(self.toks[self.position:end])
            self.position = end
            return declaration
        self.function(declaration, namespaces, external)
        self.position = end
        return []

    @staticmethod
    def top_level(declaration):
        """The declaration's words outside its parentheses and angle brackets."""
        out = []
        depth = 0
        for token, _ in declaration:
            if token == "(":
                depth += 1
                if depth == 1:
                    out.append("(")
            elif token == ")":
                depth -= 1
            elif depth == 0:
                out.append(token)
        return out

    @staticmethod
    def type_name(declaration):
        words = [token for token, _ in declaration]
        for index, word in enumerate(words):
            if word in _TYPE_KEYWORDS:
                rest = [w for w in words[index + 1:] if w not in ("class", "struct")]
                while rest and rest[0] == "__attribute__":
                    rest = rest[1:]
                    depth = 0
                    while rest:
                        w = rest.pop(0)
                        depth += (w == "(") - (w == ")")
                        if depth == 0:
                            break
                if rest and re.match(r"[A-Za-z_]\w*$", rest[0]):
                    return rest[0]
                return None
        return None

    def function(self, declaration, namespaces, external):
        """A function's definition."""
        found = self.function_name(declaration, namespaces, external)
        if found:
            self.definitions.append(Definition("function", *found, False))

    @staticmethod
    def function_name(declaration, namespaces, external):
        """(qualified name, line, external) of a function's declaration or
        definition: its name is the qualified word before the first
        parenthesis that opens its parameters."""
        words = [token for token, _ in declaration]
        if words and words[0] in _SKIPPED_STARTS:
            return None
        if words[:1] == ["template"]:
            # Skip the template's parameter list.
            depth = 0
            for index, word in enumerate(words):
                depth += (word == "<") - (word == ">")
                if index > 0 and depth == 0:
                    words = words[index + 1:]
                    break
        index = None
        for position, word in enumerate(words):
            if word == "(" and position > 0:
                before = words[position - 1]
                if re.match(r"[A-Za-z_~]\w*$", before) and before not in _NOT_NAMES:
                    index = position
                    break
                if position > 1 and words[position - 2] == "operator":
                    index = position
                    break
                if before == "operator":
                    continue
        if index is None:
            return None
        start = index - 1
        if words[start - 1:start] == ["operator"]:
            start -= 1
        if words[start - 1:start] == ["~"]:
            start -= 1
        while start >= 2 and words[start - 1] == "::":
            start -= 2
        name = "".join(words[start:index])
        if "static" in words[:index]:
            external = False
        if words[:start] and words[start - 1] == "::":
            name = "::" + name
        qualified = "::".join(namespaces + [name]) if not name.startswith("::") else name[2:]
        line = [line for token, line in declaration if token != "template"][0]
        for token, token_line in declaration:
            if token == words[index - 1]:
                line = token_line
                break
        return qualified, line, external

    def declaration(self, declaration, namespaces, external):
        """A declaration ended by a semicolon: a variable's definition, when
        it is one."""
        words = [token for token, _ in declaration]
        if not words or words[0] in _SKIPPED_STARTS or words[0] == "template":
            return
        if "struct" in words[:1]:
            return
        top = self.top_level(declaration)
        if _has_initializer(top):
            before_value = top[:[i for i, w in enumerate(top) if w == "="][0]]
        else:
            before_value = top
        if "(" in before_value or "operator" in before_value:
            # A function's declaration (or a variable built by a call).
            found = self.function_name(declaration, namespaces, external)
            if found and not _has_initializer(top):
                self.declared.append(found[0])
            return
        if any(word in _TYPE_KEYWORDS for word in before_value[:1]) and len(before_value) <= 3:
            return  # a type declared ahead
        names = [word for word in before_value if re.match(r"[A-Za-z_]\w*$", word)]
        if "[" in before_value:
            names = [w for w in before_value[:before_value.index("[")]
                     if re.match(r"[A-Za-z_]\w*$", w)]
        if len(names) < 2:
            return
        if words[0] == "extern":
            return  # a variable declared, defined elsewhere
        name = names[-1]
        # Constant when the object itself is: constexpr, or const after its
        # last * (const char* const), not a pointer to constant data.
        last_const = max((i for i, w in enumerate(before_value) if w == "const"), default=None)
        constant = "constexpr" in words or (
            last_const is not None and "*" not in before_value[last_const + 1:])
        visible = external and "static" not in words and (not constant or "inline" in words)
        self.definitions.append(Definition(
            "variable", "::".join(namespaces + [name]), declaration[-1][1], visible, constant))


def _read(text):
    reader = _Reader(tokens(strip_source(text)))
    while reader.position < len(reader.toks):
        reader.read_scope([], True)
    return reader


def definitions(text):
    """The namespace-scope definitions of one source file's text."""
    return _read(text).definitions


def declared_functions(text):
    """The qualified names of the functions that a file declares without
    defining them."""
    return _read(text).declared


_GLOBAL_LABEL = re.compile(r"^[ \t]*\.globa?l[ \t]+([A-Za-z_][\w, \t]*)", re.MULTILINE)


def assembly_definitions(text):
    """The global labels of a .S file, as functions."""
    out = []
    for match in _GLOBAL_LABEL.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        for name in match.group(1).split(","):
            if name.strip():
                out.append(Definition("function", name.strip(), line, True, False))
    return out
