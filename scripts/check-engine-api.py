#!/usr/bin/env python3
"""Checks docs/EngineAPI.md against the engine's 5.0.3 headers and the host's.

For every row of the record's tables it takes the names the row lists, finds
each one's declaration in the engine's source (a bare git mirror, read with
git at one commit) starting at the row's include path, finds the host's
declaration starting at the row's host header, and compares the two:

  - the include path exists in both trees;
  - the name is declared in what that header reaches (its own text first,
    then the headers it includes, breadth first);
  - functions: every host overload has an engine overload with the same
    parameter types, const-ness and reference qualifier, and the same return
    type and static-ness (engine overloads the host lacks are listed, not
    counted as a fault: the host may offer a subset);
  - fields and globals: the declared type;
  - macros: defined, with the same parameter count;
  - types and enums: kind (class/struct/enum/enum class/namespace enum/alias)
    and enclosing namespace.

The parsing is textual (comments and preprocessor lines removed, braces
matched, declarations split at the top level): both branches of an #if are
seen, macro-generated declarations are found only by the macro call that
makes them, and type spellings are compared after a few normalisations
(parameter names, defaults, `typename`, API and inline macros dropped). When
it cannot decide it says `undecided` with the reason, rather than guessing.

Output (stdout): one tab-separated line per name, header line first:
  doc-line, row, name, engine file:line, host file:line, verdict, detail
(--json for a JSON list). Verdicts: match, subset (host has fewer overloads,
each of which matches), path (declared in another header than the engine's,
reached from the row's include in both), differs, missing-host,
missing-engine, undecided.

Other modes:
  --update-doc   rewrite the record's "Engine 5.0.3" column from the results;
  --unlisted     list identifiers and member calls of the module's sources
                 that the host declares but no row of the record names.

Without the mirror (CI has none) it prints why and exits 0: this is a tool
for a session that has fetched the engine.
"""

import argparse
import json
import os
import re
import subprocess
import sys
from collections import OrderedDict

DEFAULT_MIRROR = "/work/.mirror/elmachotroso+unreal_devtoolbox/repo"
DEFAULT_COMMIT = "1c24a3df0"
ENGINE_COLUMN = "Engine 5.0.3"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# ---------------------------------------------------------------- sources


class Tree:
    """One tree of headers: the engine at a commit, or the host's folders."""

    def __init__(self, label):
        self.label = label
        self.by_rel = {}  # include-relative path -> [full paths]
        self.cache = {}

    def index(self, paths, base_re):
        for p in paths:
            m = base_re.match(p)
            if m:
                self.by_rel.setdefault(m.group(2), []).append(p)

    def resolve(self, rel, module=None, from_file=None):
        """Full path of an include, preferring the given module's folders."""
        if from_file:
            cand = os.path.normpath(os.path.join(os.path.dirname(from_file), rel))
            if self.exists(cand):
                return cand
        paths = self.by_rel.get(rel, [])
        if not paths:
            return None
        if module:
            for p in paths:
                if re.search(r"(^|/)%s/(Public|Classes)/" % re.escape(module), p):
                    return p
        for pref in ("/Core/", "/CoreUObject/", "/Engine/"):
            for p in paths:
                if pref in p:
                    return p
        return paths[0]

    def display(self, path):
        m = re.match(r".*?/(Public|Classes)/(.*)$", path)
        return m.group(2) if m else path


class EngineTree(Tree):
    def __init__(self, mirror, commit):
        super().__init__("engine")
        self.mirror, self.commit = mirror, commit
        out = subprocess.run(
            ["git", "-C", mirror, "ls-tree", "-r", "--name-only", commit, "Engine/Source/Runtime"],
            check=True, capture_output=True, text=True).stdout.split("\n")
        self.all = set(p for p in out if p)
        self.index(self.all, re.compile(r"^(Engine/Source/Runtime/.*?/(?:Public|Classes))/(.*)$"))
        self.batch = subprocess.Popen(
            ["git", "-C", mirror, "cat-file", "--batch"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def exists(self, path):
        return path in self.all

    def read(self, path):
        if path not in self.cache:
            self.batch.stdin.write(("%s:%s\n" % (self.commit, path)).encode())
            self.batch.stdin.flush()
            head = self.batch.stdout.readline().decode().split()
            if len(head) < 3 or head[1] != "blob":
                self.cache[path] = None
            else:
                data = self.batch.stdout.read(int(head[2]))
                self.batch.stdout.readline()
                self.cache[path] = data.decode("utf-8", "replace")
        return self.cache[path]


class HostTree(Tree):
    def __init__(self, root):
        super().__init__("host")
        self.root = root
        paths = []
        for dirpath, _, files in os.walk(os.path.join(root, "Host")):
            for f in files:
                paths.append(os.path.relpath(os.path.join(dirpath, f), root))
        self.all = set(paths)
        self.index(paths, re.compile(r"^(Host/[^/]+/(?:Public|Classes))/(.*)$"))

    def exists(self, path):
        return path in self.all

    def read(self, path):
        if path not in self.cache:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8") as f:
                    self.cache[path] = f.read()
            except OSError:
                self.cache[path] = None
        return self.cache[path]


# ---------------------------------------------------------------- parsing


def strip_comments(text):
    """Comments and string literals blanked, newlines kept (lines stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def drop_extension_blocks(clean):
    """Blanks what only KEL_HOST_EXTENSIONS builds see (the module does not)."""
    out, stack = [], []
    for ln in clean.split("\n"):
        s = ln.strip()
        m = re.match(r"#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)", s)
        hidden = any(stack)
        if m:
            d, cond = m.group(1), m.group(2)
            if d in ("if", "ifdef", "ifndef"):
                if "KEL_HOST_EXTENSIONS" in cond:
                    neg = d == "ifndef" or "!" in cond
                    stack.append(not neg)
                else:
                    stack.append(False)
            elif d == "else" and stack:
                stack[-1] = not stack[-1] if stack[-1] is not None else False
            elif d == "endif" and stack:
                stack.pop()
            out.append(ln)
            continue
        out.append(re.sub(r"[^\n]", " ", ln) if hidden else ln)
    return "\n".join(out)


class Scope:
    def __init__(self, kind, name, start, end, head, parent):
        self.kind, self.name, self.start, self.end = kind, name, start, end
        self.head, self.parent = head, parent
        self.children = []

    def qualname(self):
        parts, s = [], self
        while s is not None and s.kind != "file":
            if s.name:
                parts.append(s.name)
            s = s.parent
        return "::".join(reversed(parts))

    def namespace(self):
        parts, s = [], self.parent
        while s is not None and s.kind != "file":
            if s.kind == "namespace" and s.name:
                parts.append(s.name)
            s = s.parent
        return "::".join(reversed(parts))


class Parsed:
    """A header: code text (no comments, no preprocessor lines), macros,
    includes, and its tree of brace scopes."""

    def __init__(self, path, text, hide_extensions=False):
        self.path = path
        self.raw = text
        self.nl = [m.start() for m in re.finditer("\n", text)]
        clean = strip_comments(text)
        if hide_extensions:
            clean = drop_extension_blocks(clean)
        self.macros = {}
        self.macro_lines = {}  # line number -> name of the #define it belongs to
        self.includes = []
        lines = clean.split("\n")
        raw_lines = text.split("\n")
        code = []
        cont = False
        current = None
        for n, ln in enumerate(lines):
            s = ln.strip()
            if cont or s.startswith("#"):
                if cont and current:
                    self.macro_lines[n + 1] = current
                if not cont:
                    dm = re.match(r"#\s*define\s+(\w+)", s)
                    current = dm.group(1) if dm else None
                    m = re.match(r"#\s*define\s+(\w+)(\(([^)]*)\))?", s)
                    if m:
                        # every definition (each #if branch has its own)
                        self.macros.setdefault(m.group(1), []).append((len(code) + 1, m.group(3)))
                    r = raw_lines[n].strip() if n < len(raw_lines) else ""
                    m = re.match(r'#\s*include\s*[<"]([^">]+)[">]', r)
                    if m:
                        self.includes.append(m.group(1))
                    m = re.match(r"#\s*include\s+COMPILED_PLATFORM_HEADER\(\s*([\w.]+)\s*\)", r)
                    if m:
                        # Linux builds take the Unix headers, then Linux's own
                        self.includes.append("Unix/Unix" + m.group(1))
                        self.includes.append("Linux/Linux" + m.group(1))
                cont = s.endswith("\\")
                code.append(" " * len(ln))
            else:
                code.append(ln)
        self.code = "\n".join(code)
        self.root = Scope("file", "", 0, len(self.code), "", None)
        self._scopes()

    def line(self, pos):
        lo, hi = 0, len(self.nl)
        while lo < hi:
            mid = (lo + hi) // 2
            if self.nl[mid] < pos:
                lo = mid + 1
            else:
                hi = mid
        return lo + 1

    def _scopes(self):
        code = self.code
        stack = [self.root]
        last = 0  # start of the current statement head
        for m in re.finditer(r"[{};]", code):
            c, p = m.group(), m.start()
            if c == ";":
                last = p + 1
            elif c == "{":
                head = code[last:p]
                kind, name = classify(head)
                s = Scope(kind, name, p, None, head, stack[-1])
                stack[-1].children.append(s)
                stack.append(s)
                last = p + 1
            else:
                if len(stack) > 1:
                    stack[-1].end = p
                    stack.pop()
                last = p + 1
        while len(stack) > 1:
            stack[-1].end = len(code)
            stack.pop()

    def walk(self, scope=None):
        scope = scope or self.root
        for c in scope.children:
            yield c
            yield from self.walk(c)


KEYWORDS_CLASS = re.compile(
    r"(?:^|[\s>;])(class|struct|union)\s+(?:alignas\s*\([^)]*\)\s*)?"
    r"(?:[A-Z][A-Z0-9_]*_API\s+|MS_ALIGN\([^)]*\)\s*|GCC_ALIGN\([^)]*\)\s*)*"
    r"([A-Za-z_]\w*)\s*(?:<[^{]*>)?\s*(?:final\s*)?(?::(?!:)[^{]*)?$", re.S)


def classify(head):
    h = strip_macro_calls(head.strip())
    h = re.sub(r"\b(public|private|protected)\s*:(?!:)", " ", h).strip()
    m = re.search(r"(?:^|\s)namespace\s+([\w:]*)\s*$", h)
    if m:
        return "namespace", m.group(1)
    if re.search(r"(?:^|\s)namespace\s*$", h):
        return "namespace", ""
    if re.search(r'extern\s+"', h):
        return "extern", ""
    m = re.search(r"(?:^|[\s;])enum\b\s*(class\s+|struct\s+)?(\w+)?\s*(?::\s*[\w:]+\s*)?$", h)
    if m:
        return ("enum class" if m.group(1) else "enum"), (m.group(2) or "")
    if "(" not in h.split("<")[0] or re.match(r"\s*template\s*<", h):
        m = KEYWORDS_CLASS.search(h)
        rest = h[m.end(2):] if m else ""
        while re.search(r"<[^<>]*>", rest):
            rest = re.sub(r"<[^<>]*>", "", rest)
        if m and "(" not in rest.split(":")[0]:
            return m.group(1), m.group(2)
    return "block", ""


MACRO_CALL = re.compile(r"\b[A-Z][A-Z0-9_]{2,}\s*\(")


def strip_macro_calls(text):
    """Drops ALL_CAPS(...) invocations (UFUNCTION, UE_DEPRECATED, ...)."""
    out, i = [], 0
    for m in MACRO_CALL.finditer(text):
        if m.start() < i:
            continue
        depth, j = 0, m.end() - 1
        while j < len(text):
            if text[j] == "(":
                depth += 1
            elif text[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        out.append(text[i:m.start()])
        i = j + 1
    out.append(text[i:])
    return "".join(out)


def match_paren(text, i, open_c="(", close_c=")"):
    depth = 0
    while i < len(text):
        if text[i] == open_c:
            depth += 1
        elif text[i] == close_c:
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return -1


def innermost(parsed, pos):
    s = parsed.root
    while True:
        for c in s.children:
            if c.start < pos < c.end:
                s = c
                break
        else:
            return s


def statement_start(code, pos, lo):
    """Start of the declaration holding pos: after the last ; { } or access
    label before it, no further back than lo."""
    i = pos - 1
    depth = 0
    while i > lo:
        c = code[i]
        if c in ")>":
            depth += 1
        elif c in "(<":
            depth -= 1
        elif depth <= 0 and c in ";{}":
            return i + 1
        elif depth <= 0 and c == ":" and code[i - 1] != ":" and code[i + 1] != ":":
            if re.search(r"\b(public|private|protected)\s*$", code[lo:i]):
                return i + 1
        i -= 1
    return lo + 1


SPECIFIERS = re.compile(
    r"\b(FORCEINLINE|FORCENOINLINE|FORCEINLINE_DEBUGGABLE|UE_NODISCARD|UE_NODISCARD_CTOR|inline|"
    r"constexpr|explicit|extern|friend|mutable|UE_DEPRECATED|[A-Z][A-Z0-9]*_API|"
    r"CONSTEXPR|UE_CONSTEXPR|FORCEINLINE_STATS|RESTRICT|UE_DEBUG_SECTION|"
    r"UE_CHECK_DISABLE_OPTIMIZATION|FUNCTION_NON_NULL_RETURN_START|FUNCTION_NON_NULL_RETURN_END|"
    r"FUNCTION_CHECK_RETURN_START|FUNCTION_CHECK_RETURN_END)\b")


def split_top(text, sep=","):
    parts, depth, cur = [], 0, []
    for c in text:
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        if c == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    if "".join(cur).strip():
        parts.append("".join(cur))
    return parts


TYPE_WORDS = {"const", "volatile", "unsigned", "signed", "int", "char", "short", "long", "float",
              "double", "bool", "void", "auto", "typename", "struct", "class", "enum"}

# Spellings that name the same type for the default instantiations the
# module uses (the engine spells TArray's size through its allocator).
EQUIVALENT = {"SizeType": "int32", "InElementType": "ElementType", "const int32": "int32",
              "const float": "float", "const double": "double", "const bool": "bool",
              "const uint32": "uint32", "const int64": "int64"}


def norm_type(t):
    t = strip_macro_calls(t)
    t = SPECIFIERS.sub(" ", t)
    t = re.sub(r"\b(typename|class|struct|enum)\s+", "", t)
    t = re.sub(r"\s+", " ", t).strip()
    t = re.sub(r"\s*([*&<>,:\[\]()])\s*", r"\1", t)
    t = re.sub(r"^const ([\w:<>,]+)$", lambda m: EQUIVALENT.get("const " + m.group(1), t), t)
    return EQUIVALENT.get(t, t)


# Words that name the same type in the engine's spelling and the host's, for
# the instantiations the module uses: TArray's size type is int32, a map's
# key is passed as const KeyType&, an engine enum namespace's Type is the enum.
WORD_EQUIVALENT = {"SizeType": "int32", "KeyConstPointerType": "const $C0&", "KeyInitType": "const $C0&"}


def norm_words(t):
    t = re.sub(r"\b(E[A-Z]\w*)::Type\b", r"\1", t)
    t = re.sub(r"(?<![\w$])(\w+)\b", lambda m: WORD_EQUIVALENT.get(m.group(1), m.group(1)), t)
    t = t.replace("const const ", "const ")
    return re.sub(r"^const (\$C0&)&$", r"const \1", t)


def norm_default(v):
    """A default argument, spelled for comparison: IgnoreCase for
    ESearchCase::IgnoreCase, 0 for 0.0f, nullptr for NULL."""
    v = re.sub(r"\s+", "", v)
    if re.match(r"^[\w:]+$", v) and "::" in v:
        v = v.split("::")[-1]
    m = re.match(r"^(-?\d+)(?:\.0*)?[fF]?$", v)
    if m:
        v = m.group(1)
    return {"NULL": "nullptr", "0.f": "0"}.get(v, v)


def norm_param(p):
    p = p.strip()
    if p in ("", "void"):
        return None
    p = split_top(p, "=")[0].strip()
    p = re.sub(r"\[[^\]]*\]$", "*", p)
    m = re.match(r"^(.*?[\w>*&\s.])\s*\b([A-Za-z_]\w*)$", p)
    if m and m.group(2) not in TYPE_WORDS and re.search(r"[\w>*&.]", m.group(1)):
        head = m.group(1).strip()
        if head and head.split()[-1] not in ("unsigned", "signed", "long", "short"):
            if not (head in ("const", "volatile")):
                p = head
    p = norm_type(p)
    # a top-level const on a parameter passed by value does not change the call
    if p.startswith("const ") and not re.search(r"[*&]", p):
        p = p[len("const "):]
    return p


class Decl:
    def __init__(self, parsed, pos, text, kind):
        self.parsed, self.pos, self.text, self.kind = parsed, pos, text, kind
        self.info = {}

    def where(self, tree):
        return "%s:%d" % (tree.display(self.parsed.path), self.parsed.line(self.pos))


def function_decls(parsed, scope, name):
    """Declarations of function `name` directly inside scope."""
    code = parsed.code
    out = []
    lo = scope.start if scope.kind != "file" else -1
    hi = scope.end
    pat = re.compile(r"(?<![\w.>~])(?:operator\s*)?%s\s*(?=\()" % re.escape(name)) if not name.startswith(
        "operator") else re.compile(r"\boperator\s*%s\s*(?=\()" % re.escape(name[8:].strip()))
    for m in pat.finditer(code, max(lo, 0), hi):
        if innermost(parsed, m.start()) is not scope:
            continue
        before = code[max(0, m.start() - 2):m.start()]
        if before.endswith("::") or before.endswith("->") or before.endswith("."):
            continue
        start = statement_start(code, m.start(), lo)
        head = code[start:m.start()]
        popen = m.end()
        pclose = match_paren(code, popen)
        if pclose < 0:
            continue
        tail_m = re.match(r"[^;{]*", code[pclose + 1:pclose + 400])
        tail = tail_m.group(0) if tail_m else ""
        hs = strip_macro_calls(head)
        hs = re.sub(r"\b(public|private|protected)\s*:", " ", hs)
        if re.search(r"\breturn\b|=\s*$|\bnew\b|#", hs):
            continue
        if re.search(r"[=(]", hs.replace("operator", "")) and "template" not in hs:
            continue
        if scope.kind in ("block",):
            continue
        d = Decl(parsed, m.start(), code[start:pclose + 1] + tail, "function")
        template = ""
        tm = re.match(r"\s*template\s*<", hs)
        if tm:
            end = match_paren(hs, tm.end() - 1, "<", ">")
            template = hs[tm.start():end + 1]
            hs = hs[end + 1:]
        static = bool(re.search(r"\bstatic\b", hs))
        virtual = bool(re.search(r"\bvirtual\b", hs))
        ret = re.sub(r"\b(static|virtual)\b", " ", hs)
        ret = norm_type(ret)
        raw_params = [p for p in split_top(code[popen + 1:pclose]) if norm_param(p) is not None]
        params = [norm_param(p) for p in raw_params]
        defaults = [norm_default(split_top(p, "=")[1]) if len(split_top(p, "=")) > 1 else None
                    for p in raw_params]
        names = template_names(scope, parsed, template)
        if names:
            ret = rename(ret, names)
            params = [rename(p, names) for p in params]
        ret = norm_words(ret)
        params = [norm_words(p) for p in params]
        nested = nested_names(parsed, scope)
        if nested:
            q = lambda t: re.sub(r"(?<![\w$:])(\w+)\b",
                                 lambda m: scope.name + "::" + m.group(1) if m.group(1) in nested else m.group(1), t)
            ret, params = q(ret), [q(p) for p in params]
        t = tail.split(":")[0] if scope.kind in ("class", "struct") else tail
        tail_n = re.sub(r"\s+", " ", strip_macro_calls(SPECIFIERS.sub(" ", t))).strip()
        const = bool(re.match(r"^const\b", tail_n))
        refq = "&&" if re.search(r"(^|const\s*)&&", tail_n) else ("&" if re.search(r"(^|const\s*)&(?!&)", tail_n) else "")
        d.info = {"ret": ret, "params": params, "const": const, "static": static, "virtual": virtual,
                  "template": bool(template), "ref": refq, "pure": "= 0" in tail_n or "=0" in tail_n,
                  "deleted": "delete" in tail_n, "defaults": defaults}
        out.append(d)
    return out


def template_params(text):
    m = re.match(r"\s*template\s*<", text)
    if not m:
        return []
    end = match_paren(text, m.end() - 1, "<", ">")
    out = []
    for p in split_top(text[m.end():end]):
        p = split_top(p, "=")[0].strip()
        w = re.findall(r"[A-Za-z_]\w*", p)
        if w:
            out.append(w[-1])
    return out


def template_names(scope, parsed, fn_template):
    """Template parameter names (the class's, then the function's) mapped to
    positional placeholders, with class typedefs of them (ElementType)."""
    names = {}
    head = strip_macro_calls(scope.head).strip() if scope.kind in ("class", "struct") else ""
    tm = re.search(r"template\s*<", head)
    if tm:
        for i, n in enumerate(template_params(head[tm.start():])):
            names[n] = "$C%d" % i
        body = parsed.code[scope.start:scope.end]
        for m in re.finditer(r"\b(?:typedef\s+(\w+)\s+(\w+)|using\s+(\w+)\s*=\s*(\w+))\s*;", body):
            src, dst = (m.group(1), m.group(2)) if m.group(1) else (m.group(4), m.group(3))
            if src in names:
                names[dst] = names[src]
    for i, n in enumerate(template_params(fn_template)):
        names[n] = "$F%d" % i
    return names


def rename(t, names):
    return re.sub(r"(?<![\w:])[A-Za-z_]\w*", lambda m: names.get(m.group(0), m.group(0)), t)


def nested_names(parsed, scope):
    """Types a class declares inside itself (FTSTicker::FDelegateHandle)."""
    if scope.kind not in ("class", "struct"):
        return set()
    if not hasattr(scope, "_nested"):
        names = {c.name for c in scope.children if c.name and c.kind != "block"}
        body = parsed.code[scope.start:scope.end]
        for m in re.finditer(r"\busing\s+(\w+)\s*=|\btypedef\s+[^;]*?\b(\w+)\s*;", body):
            n = m.group(1) or m.group(2)
            if innermost(parsed, scope.start + m.start()) is scope:
                names.add(n)
        scope._nested = {n for n in names if re.match(r"^[FTE][A-Z]", n)}
    return scope._nested


def field_decls(parsed, scope, name):
    code = parsed.code
    out = []
    lo = scope.start if scope.kind != "file" else -1
    for m in re.compile(r"(?<![\w.>:~])%s\s*(?=[;=\[{,]|:\s*\d)" % re.escape(name)).finditer(code, max(lo, 0), scope.end):
        if innermost(parsed, m.start()) is not scope:
            continue
        start = statement_start(code, m.start(), lo)
        head = strip_macro_calls(code[start:m.start()])
        head = re.sub(r"\b(public|private|protected)\s*:", " ", head)
        raw_head = code[start:m.start()]
        if raw_head.count("(") != raw_head.count(")"):
            continue
        if not re.search(r"\w", head) or re.search(r"[=(]|\breturn\b|\busing\b|\btypedef\b|\benum\b", head):
            continue
        d = Decl(parsed, m.start(), code[start:m.end()], "field")
        static = bool(re.search(r"\bstatic\b", head))
        d.info = {"type": norm_type(re.sub(r"\b(static|extern|virtual)\b", " ", head)), "static": static}
        out.append(d)
    return out


def alias_decls(parsed, scope, name):
    code = parsed.code
    out = []
    lo = scope.start if scope.kind != "file" else -1
    pats = [re.compile(r"\busing\s+%s\s*=\s*([^;]*);" % re.escape(name)),
            re.compile(r"\btypedef\s+([^;]*?)\b%s\s*;" % re.escape(name))]
    for pat in pats:
        for m in pat.finditer(code, max(lo, 0), scope.end):
            if innermost(parsed, m.start()) is not scope:
                continue
            d = Decl(parsed, m.start(), m.group(0), "alias")
            d.info = {"target": norm_type(m.group(1)), "namespace": scope.qualname()}
            out.append(d)
    return out


def type_scopes(parsed, name, within=None):
    res = []
    for s in parsed.walk(within):
        if s.name == name and s.kind in ("class", "struct", "union", "enum", "enum class", "namespace"):
            res.append(s)
    return res


def base_names(scope):
    h = strip_macro_calls(scope.head)
    m = re.search(r"\b%s\b\s*(?:<[^{]*?>)?\s*(?:final\s*)?:(?!:)(.*)$" % re.escape(scope.name), h, re.S)
    if not m:
        return []
    names = []
    for b in split_top(m.group(1)):
        b = re.sub(r"\b(public|private|protected|virtual)\b", " ", b).strip()
        args = re.findall(r"[A-Za-z_]\w*", b[b.find("<"):]) if "<" in b else []
        b = re.sub(r"<.*", "", b, flags=re.S).strip()
        if b:
            names.append(b.split("::")[-1])
        # a base given as a template argument (TUnrealPlatformMathSSE4Base<FClangPlatformMath>)
        names.extend(a for a in args if re.match(r"^[FTU][A-Z]", a))
    return names


# ---------------------------------------------------------------- search


class Finder:
    """Follows a tree's includes from a set of root headers."""

    LIMIT = 900

    def __init__(self, tree):
        self.tree = tree
        self.parsed = {}

    def get(self, path):
        if path not in self.parsed:
            text = self.tree.read(path)
            self.parsed[path] = (Parsed(path, text, isinstance(self.tree, HostTree))
                                 if text is not None else None)
        return self.parsed[path]

    def files(self, roots, module):
        seen, order, queue = set(), [], []
        for r in roots:
            p = self.tree.resolve(r, module)
            if p and p not in seen:
                seen.add(p)
                queue.append(p)
        while queue and len(order) < self.LIMIT:
            p = queue.pop(0)
            f = self.get(p)
            if f is None:
                continue
            order.append(f)
            for inc in f.includes:
                q = self.tree.resolve(inc, module, p)
                if q and q not in seen:
                    seen.add(q)
                    queue.append(q)
        return order

    def find_macro(self, files, name):
        for f in files:
            if name in f.macros:
                out = []
                for line, params in f.macros[name]:
                    d = Decl(f, f.nl[line - 2] + 1 if line > 1 else 0, "#define " + name, "macro")
                    d.info = {"params": None if params is None else
                              [p.strip() for p in params.split(",") if p.strip()]}
                    out.append(d)
                return out
        return []

    def find_type(self, files, name, ns=None):
        for f in files:
            for s in type_scopes(f, name):
                if ns is not None and s.kind != "namespace":
                    pass
                d = Decl(f, s.start, s.head.strip(), "type")
                kind = s.kind
                if kind == "namespace":
                    enum_in = [c for c in s.children if c.kind.startswith("enum")]
                    kind = "namespace enum" if enum_in else "namespace"
                d.info = {"kind": kind, "namespace": s.namespace(), "scope": s}
                d.pos = s.start - len(s.head) + len(s.head) - len(s.head.lstrip("\n ").lstrip()) if False else s.start
                # the line of the name rather than of the brace
                hm = None
                for hm in re.finditer(r"\b%s\b" % re.escape(name), s.head):
                    pass
                if hm:
                    d.pos = s.start - len(s.head) + hm.start()
                return [d]
            for d in alias_decls(f, f.root, name) + [a for s in f.walk() if s.kind == "namespace"
                                                       for a in alias_decls(f, s, name)]:
                return [d]
        return []

    def find_member(self, files, cls, name, depth=0):
        """Declarations of cls::name, following base classes."""
        if depth > 8:
            return [], None
        for f in files:
            for s in type_scopes(f, cls):
                if s.kind.startswith("enum"):
                    body = f.code[s.start:s.end]
                    m = re.search(r"(?<![\w:])%s\b" % re.escape(name), body)
                    if m:
                        d = Decl(f, s.start + m.start(), name, "enumerator")
                        return [d], s
                    continue
                if s.kind == "namespace":
                    enums = [c for c in s.children if c.kind.startswith("enum")]
                    for e in enums:
                        body = f.code[e.start:e.end]
                        m = re.search(r"(?<![\w:])%s\b" % re.escape(name), body)
                        if m:
                            return [Decl(f, e.start + m.start(), name, "enumerator")], s
                fn = function_decls(f, s, name)
                if fn:
                    return fn, s
                fl = field_decls(f, s, name)
                if fl:
                    return fl, s
                al = alias_decls(f, s, name)
                if al:
                    return al, s
                nested = [c for c in s.children if c.name == name and c.kind != "block"]
                if nested:
                    d = Decl(f, nested[0].start, nested[0].head, "type")
                    d.info = {"kind": nested[0].kind, "namespace": s.qualname()}
                    return [d], s
                for b in base_names(s):
                    r, bs = self.find_member(files, b, name, depth + 1)
                    if r:
                        return r, bs
        # not a class of that name with the member: an alias of one
        for f in files:
            for sc in [f.root] + list(f.walk()):
                for a in alias_decls(f, sc, cls):
                    target = re.sub(r"<.*", "", a.info["target"]).split("::")[-1]
                    if target and target != cls:
                        return self.find_member(files, target, name, depth + 1)
        return [], None

    def find_free(self, files, name):
        for f in files:
            scopes = [f.root] + [s for s in f.walk() if s.kind in ("namespace", "extern")]
            for s in scopes:
                fn = function_decls(f, s, name)
                if fn:
                    return fn
            for s in scopes:
                fl = field_decls(f, s, name)
                if fl:
                    return fl
        return []

    def find_macro_made(self, files, name):
        """A declaration made by a macro call: DECLARE_...(Name, ...) or the
        engine's UE_DECLARE_LWC_TYPE(Vector, 3) for FVector."""
        short = name[1:] if re.match(r"^F[A-Z]", name) else None
        for f in files:
            m = re.search(r"\b([A-Z][A-Z0-9_]+(?:_[A-Za-z]+)*)\s*\(\s*%s\s*[,)]" % re.escape(name), f.code)
            if m and m.group(1) not in ("UFUNCTION", "UPROPERTY", "check", "checkf"):
                d = Decl(f, m.start(), m.group(0), "macro-made")
                d.info = {"macro": m.group(1)}
                return [d]
            if short:
                m = re.search(r"\bUE_DECLARE_LWC_TYPE\s*\(\s*(?:%s\s*,|[^;)]*\b%s\s*\))" % (
                    re.escape(short), re.escape(name)), f.code)
                if m:
                    # UE_DECLARE_LWC_TYPE(TYPE, DIM[, NAME[, COMPONENT]]) makes
                    # NAME (default F<TYPE>) an alias of UE::Math::T<TYPE><COMPONENT = double>
                    call = f.code[m.start():match_paren(f.code, f.code.index("(", m.start()))]
                    args = [a.strip() for a in split_top(call[call.index("(") + 1:])]
                    while len(args) < 4:
                        args.append("")
                    d = Decl(f, m.start(), m.group(0), "alias")
                    d.info = {"target": "UE::Math::T%s<%s>" % (args[0], args[3] or "double"),
                              "namespace": "", "macro": "UE_DECLARE_LWC_TYPE"}
                    return [d]
        return []

    def lookup(self, files, item):
        q, name = item.qualifier, item.name
        if item.kind == "macro":
            r = self.find_macro(files, name)
            return r or self.find_free(files, name)
        if q:
            r, _ = self.find_member(files, q.split("::")[-1], name)
            if r:
                return r
            if item.kind == "constructor":
                return []
            return self.find_macro(files, name) or self.find_in_macro_body(files, name)
        if item.kind == "constructor":
            r, _ = self.find_member(files, name, name)
            return [d for d in r if d.kind == "function"]
        if item.kind in ("function",):
            r = self.find_free(files, name)
            return (r or self.find_macro(files, name) or self.find_macro_made(files, name)
                    or self.find_in_macro_body(files, name))
        r = self.find_type(files, name)
        if r:
            return r
        r = self.find_macro(files, name)
        if r:
            return r
        r = self.find_free(files, name)
        if r:
            return r
        r = self.find_enumerator(files, name)
        if r:
            return r
        return self.find_macro_made(files, name) or self.find_in_macro_body(files, name)

    def find_enumerator(self, files, name):
        for f in files:
            for s in f.walk():
                if s.kind.startswith("enum") and s.parent.kind in ("file", "namespace"):
                    m = re.search(r"(?<![\w:])%s\s*(?==|,|\})" % re.escape(name), f.code[s.start:s.end])
                    if m:
                        d = Decl(f, s.start + m.start(), name, "enumerator")
                        return [d]
        return []

    def find_in_macro_body(self, files, name):
        """A member a macro's expansion declares (dynamic delegates)."""
        for f in files:
            lines = f.raw.split("\n")
            for ln, macro in sorted(f.macro_lines.items()):
                if re.search(r"\b%s\s*\(" % re.escape(name), lines[ln - 1]):
                    d = Decl(f, f.nl[ln - 2] + 1, lines[ln - 1].strip(), "macro-body")
                    d.info = {"macro": macro}
                    return [d]
        return []


# ---------------------------------------------------------------- the record


class Item:
    def __init__(self, qualifier, name, kind, ctor_params=None):
        self.qualifier, self.name, self.kind = qualifier, name, kind
        self.ctor_params = ctor_params

    def label(self):
        return "%s::%s" % (self.qualifier, self.name) if self.qualifier else self.name


FUNCTION_KINDS = ("member", "function", "static member", "virtual member", "constructor")


def row_items(name_cell, kind_cell):
    """The names a row's Name cell lists, each with its class qualifier."""
    kind_cell = kind_cell.lower()
    is_macro = "macro" in kind_cell and "member" not in kind_cell and "function" not in kind_cell
    items = []
    head_q = None
    head = None
    depth = 0
    pos = 0
    tokens = []
    for m in re.finditer(r"`([^`]+)`|[()]", name_cell):
        if m.group(0) == "(":
            depth += 1
            continue
        if m.group(0) == ")":
            depth -= 1
            continue
        tokens.append((m.group(1), depth))
    for tok, d in tokens:
        tok = tok.strip()
        if tok.endswith(".h"):
            items.append(Item(None, tok, "header"))
            continue
        cm = re.match(r"^([\w:]+)\((.*)\)$", tok)
        if cm and "::" not in cm.group(1):
            items.append(Item(None, cm.group(1), "constructor", cm.group(2)))
            continue
        while re.search(r"<[^<>]*>", tok):
            tok = re.sub(r"<[^<>]*>", "", tok)
        if tok.startswith("_") and head and items and items[-1].kind == "macro":
            base = re.sub(r"_[A-Za-z]+$", "", items[-1].name)
            items.append(Item(None, base + tok, "macro"))
            continue
        tok = re.sub(r"^[\w:]*\bAddDynamic$", "AddDynamic", tok)
        if not re.match(r"^[A-Za-z_][\w:]*$", tok):
            continue
        if "::" in tok:
            q, n = tok.rsplit("::", 1)
            if d > 0 and head is not None:
                # an alias target, e.g. FVector (UE::Math::TVector<double>)
                items.append(Item(q, n, "alias-target"))
                continue
            head_q = q
            head = tok
            items.append(Item(q, n, guess_kind(kind_cell, True, is_macro)))
            continue
        if d > 0 and head is not None and head_q is None:
            items.append(Item(head.split("::")[-1], tok, "member"))
            continue
        if head_q is not None and d == 0 and re.match(r"^[EFTUIA][A-Z][a-z]", tok):
            head_q, head = None, tok
            items.append(Item(None, tok, guess_kind(kind_cell, False, is_macro)))
            continue
        if head_q is not None and d == 0:
            items.append(Item(head_q, tok, guess_kind(kind_cell, True, is_macro)))
            continue
        head = tok
        items.append(Item(None, tok, guess_kind(kind_cell, False, is_macro)))
    return items


def guess_kind(kind_cell, qualified, is_macro):
    if is_macro:
        return "macro"
    if qualified:
        return "member"
    if "function" in kind_cell and "class" not in kind_cell and "enum" not in kind_cell:
        return "function"
    return "entity"


def parse_record(path):
    rows = []
    section = ""
    header = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for i, ln in enumerate(lines):
        if ln.startswith("#"):
            section = ln.lstrip("#").strip()
            header = None
            continue
        if not ln.startswith("|"):
            header = None
            continue
        cells = split_cells(ln)
        if header is None:
            header = cells
            continue
        if all(re.match(r"^-+$", c.strip()) for c in cells):
            continue
        # Only the record's own tables (a "Name" column first) hold rows.
        if not header or header[0] != "Name":
            continue
        row = dict(zip(header, cells))
        row["_line"] = i + 1
        row["_section"] = section
        rows.append(row)
    return lines, rows


def split_cells(ln):
    cells, cur, tick = [], [], False
    for c in ln.strip()[1:-1]:
        if c == "`":
            tick = not tick
        if c == "|" and not tick:
            cells.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
    cells.append("".join(cur).strip())
    return cells


def headers_in(cell):
    return [h for h in re.findall(r"`([^`]+)`", cell) if re.search(r"\.(h|inl)$", h)]


# ---------------------------------------------------------------- compare


def describe(d):
    if d.kind == "function":
        i = d.info
        return "%s%s%s(%s)%s%s" % ("static " if i["static"] else "", "virtual " if i["virtual"] else "",
                                   i["ret"] + " " if i["ret"] else "", ", ".join(i["params"]),
                                   " const" if i["const"] else "", " " + i["ref"] if i["ref"] else "")
    if d.kind == "field":
        return "%s%s" % ("static " if d.info["static"] else "", d.info["type"])
    if d.kind == "type":
        return "%s %s" % (d.info["kind"], (d.info["namespace"] + "::") if d.info["namespace"] else "")
    if d.kind == "alias":
        return "alias of %s" % d.info["target"]
    if d.kind == "macro":
        p = d.info["params"]
        return "macro" + ("" if p is None else "(%d)" % len(p))
    return d.kind


ALIASES = {}


def expand(t):
    """Spells namespace-level aliases of templates out (FHttpRequestRef)."""
    for _ in range(3):
        n = re.sub(r"(?<![\w$:])([A-Z]\w*)\b", lambda m: ALIASES.get(m.group(1), m.group(1)), t)
        if n == t:
            break
        t = n
    return t


def collect_aliases(files):
    for f in files:
        for sc in [f.root] + [x for x in f.walk() if x.kind == "namespace"]:
            for m in re.finditer(r"\b(?:typedef\s+([^;]*<[^;]*>)\s*(F\w+)|using\s+(F\w+)\s*=\s*([^;]*<[^;]*>))\s*;",
                                 f.code[max(sc.start, 0):sc.end]):
                name, target = (m.group(2), m.group(1)) if m.group(2) else (m.group(3), m.group(4))
                if innermost(f, max(sc.start, 0) + m.start()) is sc:
                    ALIASES.setdefault(name, norm_type(target))


def compare(item, eng, host):
    """(verdict, detail) for one name."""
    if not eng and not host:
        return "undecided", "found in neither tree (macro-generated or outside the headers followed?)"
    if not eng:
        return "missing-engine", "the host declares it, the engine headers followed do not"
    if not host:
        return "missing-host", "the engine declares it, the host headers followed do not"
    e, h = eng[0], host[0]
    if e.kind == "macro-body" or h.kind == "macro-body":
        return "undecided", "engine: %s%s; host: %s" % (
            describe(e), " of %s" % e.info["macro"] if e.kind == "macro-body" else "", describe(h))
    if e.kind == "macro-made" or h.kind == "macro-made":
        if e.kind == h.kind:
            return "match", "both made by %s" % e.info.get("macro")
        return "undecided", "engine: %s, host: %s" % (describe(e), describe(h))
    if e.kind == "function" and h.kind == "function":
        ekeys = {}
        for d in eng:
            ekeys.setdefault((tuple(d.info["params"]), d.info["const"], d.info["ref"]), []).append(d)
        problems, matched = [], set()
        templ_e = any(d.info["template"] for d in eng)
        for d in host:
            k = (tuple(d.info["params"]), d.info["const"], d.info["ref"])
            if k not in ekeys and not d.info["ref"] and d.info["const"] and (k[0], True, "&") in ekeys:
                # const& and && in the engine, one const member in the host:
                # the same calls compile in both
                matched.add((k[0], True, "&"))
                if (k[0], False, "&&") in ekeys:
                    matched.add((k[0], False, "&&"))
                k = (k[0], True, "&")
            if k not in ekeys:
                k2 = (tuple(d.info["params"]), d.info["const"], "")
                alt = [x for x in ekeys if x[0] == k[0]]
                if alt:
                    problems.append("host %s: engine has it only as %s" % (
                        describe(d), ", ".join(("const" if a[1] else "") + (a[2] or "") or "non-const"
                                               for a in alt)))
                elif templ_e or d.info["template"] or any(
                        re.search(r"\b\w+Type\b", " ".join(x.info["params"])) for x in eng):
                    problems.append("host %s: no engine overload with these parameter types (templates or "
                                    "class typedefs: compared by spelling only)" % describe(d))
                else:
                    problems.append("host %s: no engine overload with these parameters" % describe(d))
                continue
            matched.add(k)
            ed = ekeys[k][0]
            if expand(ed.info["ret"]) != expand(d.info["ret"]) and not item.kind == "constructor":
                problems.append("return: engine %s, host %s" % (ed.info["ret"] or "-", d.info["ret"] or "-"))
            if ed.info.get("defaults") != d.info.get("defaults"):
                problems.append("defaults: engine (%s), host (%s)" % (
                    ", ".join(x or "-" for x in ed.info["defaults"]), ", ".join(x or "-" for x in d.info["defaults"])))
            if ed.info["static"] != d.info["static"]:
                problems.append("static: engine %s, host %s" % (ed.info["static"], d.info["static"]))
            if ed.info["virtual"] != d.info["virtual"] and not ed.info["virtual"]:
                problems.append("host virtual, engine not")
        missing = [describe(ekeys[k][0]) for k in ekeys if k not in matched and not ekeys[k][0].info["deleted"]]
        if problems:
            undecided = all("compared by spelling only" in p for p in problems)
            return ("undecided" if undecided else "differs"), "; ".join(problems) + (
                "; engine overloads not in host: " + " | ".join(missing) if missing else "")
        if missing:
            return "subset", "engine overloads not in host: " + " | ".join(missing)
        return "match", describe(host[0])
    if e.kind != h.kind:
        if {e.kind, h.kind} <= {"field", "function"}:
            return "differs", "engine %s %s, host %s %s" % (e.kind, describe(e), h.kind, describe(h))
        if {e.kind, h.kind} <= {"type", "alias"}:
            return "differs", "engine %s, host %s" % (describe(e), describe(h))
        return "differs", "engine %s, host %s" % (describe(e), describe(h))
    if e.kind == "field":
        if e.info["type"] != h.info["type"] or e.info["static"] != h.info["static"]:
            return "differs", "engine %s, host %s" % (describe(e), describe(h))
        return "match", describe(e)
    if e.kind == "type":
        ek, hk = e.info["kind"], h.info["kind"]
        if ek != hk or e.info["namespace"] != h.info["namespace"]:
            if {ek, hk} == {"class", "struct"} and e.info["namespace"] == h.info["namespace"]:
                return "differs", "engine %s, host %s (a tag mismatch only: builds, -Wmismatched-tags aside)" % (ek, hk)
            return "differs", "engine %s, host %s" % (describe(e), describe(h))
        return "match", describe(e)
    if e.kind == "alias":
        if ("<" in e.info["target"]) != ("<" in h.info["target"]):
            return "differs", "engine alias of %s, host alias of %s" % (e.info["target"], h.info["target"])
        if e.info["target"] != h.info["target"]:
            return "undecided", "engine alias of %s, host alias of %s" % (e.info["target"], h.info["target"])
        return "match", describe(e)
    if e.kind == "macro":
        def same(ep, hp):
            if (ep is None) != (hp is None):
                return False
            if ep is None or len(ep) == len(hp):
                return True
            return bool(ep and hp and ep[-1] == "..." and hp[-1] == "..." and len(ep) == len(hp))
        hp = h.info["params"]
        for d in eng:
            if d.kind == "macro" and same(d.info["params"], hp):
                return "match", describe(d) + (" (one of %d definitions)" % len(eng) if len(eng) > 1 else "")
        return "differs", "engine %s, host %s" % (" | ".join(sorted(set(describe(d) for d in eng))), describe(h))
    return "match", e.kind


def check(args):
    engine = EngineTree(args.mirror, args.commit)
    host = HostTree(ROOT)
    ef, hf = Finder(engine), Finder(host)
    lines, rows = parse_record(args.doc)
    results = []
    for idx, row in enumerate(rows, 1):
        name_cell = row.get("Name", "")
        kind_cell = row.get("Kind", "")
        module = row.get("Module", "").split()[0] if row.get("Module") else None
        incs = headers_in(row.get("Include", ""))
        hincs = headers_in(row.get("Host header", "")) + incs
        eroots, hroots = incs, hincs
        efiles = ef.files(eroots, module)
        hfiles = hf.files(hroots, module)
        collect_aliases(efiles)
        collect_aliases(hfiles)
        prim = incs[0] if incs else None
        epath = engine.resolve(prim, module) if prim else None
        hpath = host.resolve(headers_in(row.get("Host header", ""))[0] if headers_in(row.get("Host header", "")) else prim,
                             module) if prim else None
        items = row_items(name_cell, kind_cell)
        if not items:
            results.append(result(row, idx, name_cell, None, None, engine, host, "undecided",
                                  "no name could be read from the row"))
            continue
        if not epath:
            for it in items:
                results.append(result(row, idx, it.label(), None, None, engine, host, "missing-engine",
                                      "include path %s not in the engine's %s module" % (prim, module)))
            continue
        for it in items:
            if it.kind == "header":
                hp = host.resolve(it.name, module)
                results.append(result(row, idx, it.name, Decl(ef.get(epath), 0, "", "header"),
                                      Decl(hf.get(hp), 0, "", "header") if hp else None, engine, host,
                                      "match" if hp else "missing-host", "header"))
                continue
            if it.kind == "alias-target":
                continue
            ed = ef.lookup(efiles, it)
            hd = hf.lookup(hfiles, it)
            if it.kind == "constructor" and it.ctor_params is not None:
                want = [p for p in (norm_param(x) for x in split_top(it.ctor_params)) if p is not None]
                ed = [d for d in ed if d.info.get("params") == want] or ed
                hd = [d for d in hd if len(d.info.get("params", [])) == len(want)] or hd
            verdict, detail = compare(it, ed, hd)
            if it.kind == "entity" and verdict in ("match", "subset", "path"):
                # a using-declaration that brings the name to another scope
                # (using UE::Math::TQuat; at global scope)
                hu, eu = using_decls(hfiles, it.name), using_decls(efiles, it.name)
                extra = [u for u in hu if u[0] not in {x[0] for x in eu}]
                if extra:
                    verdict = "differs"
                    detail = "the host also declares it in the %s scope (%s, `using %s`), the engine does not; %s" % (
                        extra[0][0] or "global", extra[0][1], extra[0][2], detail)
            if verdict in ("match", "subset") and ed and hd:
                erel = engine.display(ed[0].parsed.path)
                hrel = host.display(hd[0].parsed.path)
                if erel != hrel:
                    verdict = "path"
                    detail = "engine declares it in %s, host in %s; %s" % (erel, hrel, detail)
            results.append(result(row, idx, it.label(), ed[0] if ed else None, hd[0] if hd else None,
                                  engine, host, verdict, detail, ed, hd))
    return lines, rows, results, engine, host


def using_decls(files, name):
    out = []
    for f in files:
        for m in re.finditer(r"\busing\s+((?:[\w]+::)+%s)\s*;" % re.escape(name), f.code):
            sc = innermost(f, m.start())
            if sc.kind in ("file", "namespace"):
                out.append((sc.qualname(), "%s:%d" % (os.path.basename(f.path), f.line(m.start())), m.group(1)))
    return out


def result(row, idx, name, e, h, engine, host, verdict, detail, ed=None, hd=None):
    def where(d, tree):
        if d is None or d.parsed is None:
            return "-"
        return d.where(tree)
    elines = sorted(set(d.where(engine) for d in (ed or []) if d.parsed)) if ed else []
    return OrderedDict([("doc_line", row["_line"]), ("row", idx), ("name", name),
                        ("engine", where(e, engine)), ("host", where(h, host)),
                        ("verdict", verdict), ("detail", detail), ("engine_all", elines)])


def engine_cell(res):
    """Column text: file:line per name, lines of one file joined."""
    by_file = OrderedDict()
    for r in res:
        if r["engine"] == "-":
            continue
        f, l = r["engine"].rsplit(":", 1)
        by_file.setdefault(f, [])
        if l not in by_file[f]:
            by_file[f].append(l)
    if not by_file:
        return "not found"
    return "; ".join("`%s:%s`" % (f, ",".join(ls)) for f, ls in by_file.items())


def update_doc(args, lines, rows, results):
    by_line = OrderedDict()
    for r in results:
        by_line.setdefault(r["doc_line"], []).append(r)
    header_done = set()
    out = list(lines)
    for row in rows:
        ln = row["_line"] - 1
        cells = split_cells(out[ln])
        # find this table's header line (above) and its column index
        h = ln
        while h > 0 and out[h - 1].startswith("|"):
            h -= 1
        hcells = split_cells(out[h])
        if ENGINE_COLUMN not in hcells:
            if h not in header_done:
                pos = hcells.index("Ref.") if "Ref." in hcells else 4
                hcells[pos:pos + (1 if "Ref." in hcells else 0)] = [ENGINE_COLUMN]
                out[h] = "| " + " | ".join(hcells) + " |"
                sep = split_cells(out[h + 1])
                if "Ref." not in split_cells(lines[h]):
                    sep.insert(pos, "---")
                out[h + 1] = "|" + "|".join(sep) + "|"
                header_done.add(h)
        hcells = split_cells(out[h])
        col = hcells.index(ENGINE_COLUMN)
        old_h = split_cells(lines[h])
        if "Ref." in old_h and len(cells) == len(old_h):
            cells[col] = engine_cell(by_line.get(row["_line"], []))
        elif len(cells) == len(hcells):
            cells[col] = engine_cell(by_line.get(row["_line"], []))
        else:
            cells.insert(col, engine_cell(by_line.get(row["_line"], [])))
        out[ln] = "| " + " | ".join(cells) + " |"
    with open(args.doc, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def stale_cells(rows, results):
    by_line = OrderedDict()
    for r in results:
        by_line.setdefault(r["doc_line"], []).append(r)
    stale = []
    for row in rows:
        if ENGINE_COLUMN in row:
            want = engine_cell(by_line.get(row["_line"], []))
            if row[ENGINE_COLUMN] != want:
                stale.append((row["_line"], row[ENGINE_COLUMN], want))
    return stale


# ---------------------------------------------------------------- unlisted

MODULE_DIR = "Plugins/Kelmora/Source/KelUtilsTools"


def unlisted(args, rows, host):
    """Names the module uses that the host declares and no row names."""
    named = set()
    for row in rows:
        for t in re.findall(r"`([^`]+)`", row.get("Name", "") + " " + row.get("Declaration (engine)", "")):
            named.update(re.findall(r"[A-Za-z_]\w*", t))
    src = []
    for dirpath, _, files in os.walk(os.path.join(ROOT, MODULE_DIR)):
        for f in files:
            if f.endswith((".h", ".cpp")):
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    src.append((os.path.relpath(os.path.join(dirpath, f), ROOT), strip_comments(fh.read())))
    own = set()
    for _, text in src:
        own.update(re.findall(r"\b(?:class|struct|enum(?:\s+class)?|namespace|using|typedef)\s+(?:\w+_API\s+)?(\w+)", text))
        own.update(re.findall(r"\b(\w+)\s*\([^;{)]*\)\s*(?:const\s*)?(?:override\s*)?\{", text))
        own.update(re.findall(r"\b\w+::(\w+)\s*\(", text))  # out-of-line definitions (filtered below)
    host_text = ""
    for p in sorted(host.all):
        if re.match(r"^Host/(Core|CoreUObject|Engine|Json|HTTP)/(Public|Classes)/.*\.h$", p):
            host_text += strip_comments(host.read(p) or "") + "\n"
    host_words = set(re.findall(r"[A-Za-z_]\w*", host_text))
    uses = OrderedDict()
    for path, text in src:
        for m in re.finditer(r"(?:\.|->|::)\s*([A-Z]\w*)\s*\(|\b([FTUAEI][A-Z]\w+)\b|\b(G[A-Z]\w+)\b", text):
            n = m.group(1) or m.group(2) or m.group(3)
            if n in named or n not in host_words:
                continue
            if m.group(2) and n in own:
                continue
            line = text.count("\n", 0, m.start()) + 1
            uses.setdefault(n, []).append("%s:%d" % (os.path.relpath(path, MODULE_DIR), line))
    # a member call whose name the module also defines may still be the engine's
    # (ToLower on an FString); keep it when the host declares it as a member
    for n, where in uses.items():
        print("%s\t%d\t%s" % (n, len(where), " ".join(where[:4]) + (" ..." if len(where) > 4 else "")))
    return 0


# ---------------------------------------------------------------- main


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--mirror", default=os.environ.get("UE503_MIRROR", DEFAULT_MIRROR))
    ap.add_argument("--commit", default=DEFAULT_COMMIT)
    ap.add_argument("--doc", default=os.path.join(ROOT, "docs", "EngineAPI.md"))
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--update-doc", action="store_true")
    ap.add_argument("--unlisted", action="store_true")
    ap.add_argument("--only", help="report only these verdicts (comma-separated)")
    args = ap.parse_args()

    if args.unlisted:
        _, rows = parse_record(args.doc)
        return unlisted(args, rows, HostTree(ROOT))

    ok = os.path.isdir(args.mirror) and subprocess.run(
        ["git", "-C", args.mirror, "cat-file", "-e", args.commit + "^{commit}"],
        capture_output=True).returncode == 0
    if not ok:
        print("check-engine-api: the engine mirror %s (commit %s) is not here; nothing checked. "
              "Fetch it (github:elmachotroso/unreal_devtoolbox) or give --mirror." % (args.mirror, args.commit))
        return 0

    lines, rows, results, engine, host = check(args)
    if args.update_doc:
        update_doc(args, lines, rows, results)
        print("check-engine-api: wrote the %s column of %s" % (ENGINE_COLUMN, os.path.relpath(args.doc, ROOT)),
              file=sys.stderr)
        return 0
    shown = results
    if args.only:
        keep = set(args.only.split(","))
        shown = [r for r in results if r["verdict"] in keep]
    if args.json:
        json.dump(shown, sys.stdout, indent=1)
        print()
    else:
        print("doc-line\trow\tname\tengine\thost\tverdict\tdetail")
        for r in shown:
            print("\t".join(str(r[k]) for k in ("doc_line", "row", "name", "engine", "host", "verdict", "detail")))
    counts = OrderedDict()
    for r in results:
        counts[r["verdict"]] = counts.get(r["verdict"], 0) + 1
    stale = stale_cells(rows, results)
    print("check-engine-api: %d rows, %d names: %s; %d stale %s cells" % (
        len(rows), len(results), ", ".join("%d %s" % (v, k) for k, v in counts.items()), len(stale),
        ENGINE_COLUMN), file=sys.stderr)
    for ln, have, want in stale:
        print("  docs line %d: %s column says %s, the engine has %s" % (ln, ENGINE_COLUMN, have, want),
              file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
