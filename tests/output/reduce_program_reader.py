# Reads the REDUCE program files of Quorvel (results/p<s>_<d>.red) and runs
# them in sympy's polynomial algebra at one numerical point, translating
# the REDUCE statements they use for leptons, quarks and gauge bosons:
# vector, MASS/MSHELL, operator, Let, NoSpur/Spur, Index/RemInd, Clear,
# assignments ":=", the substitutions "(X where m<k>=>q/M)", "(X where
# i=>0)" and Sub(A=0*A,X), and End.  Dirac matrices G(ln,v) are explicit
# 4x4 matrices (Dirac representation, metric (+,-,-,-), G(ln,A) the gamma-5
# i g0 g1 g2 g3); an index vector m<k> has symbolic components, and while it
# is declared an Index an expression quadratic in them is contracted with
# the metric.  Under Spur a Dirac matrix is replaced by its trace,
# normalised to Tr(1) = 1 as the program assumes (its "-4*" after each
# trace is the loop's sign and the trace of the unit matrix).
# propDen(p,m,w) is m^2 - p.p.
#
# Input on standard input: "param NAME VALUE" lines and "momentum K E PX PY
# PZ" lines (physical momenta, incoming first).  Arguments: the files.  Per
# file one line:
#   file NAME value V loops L vertices N propagators P subdiagrams S
# and before it a line "problem NAME: TEXT" for every rule of the file's
# form that is broken: a line longer than 76 columns, unbalanced
# parentheses in a statement, a variable assigned but never read, an index
# declared but not used, a statement the translation does not know.
#   usage: python3 reduce_program_reader.py FILE... <point
import re
import sys
from math import sqrt

from sympy.polys.domains import CC
from sympy.polys.rings import PolyElement, ring

METRIC = [1, -1, -1, -1]
GAMMA = [
    [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, -1, 0], [0, 0, 0, -1]],
    [[0, 0, 0, 1], [0, 0, 1, 0], [0, -1, 0, 0], [-1, 0, 0, 0]],
    [[0, 0, 0, -1j], [0, 0, 1j, 0], [0, 1j, 0, 0], [-1j, 0, 0, 0]],
    [[0, 0, 1, 0], [0, 0, 0, -1], [-1, 0, 0, 0], [0, 1, 0, 0]],
]


def matrix_product(a, b):
    return [[sum((a[r][k] * b[k][c] for k in range(4)), 0) for c in range(4)] for r in range(4)]


GAMMA5 = [[1j * x for x in row] for row in matrix_product(matrix_product(GAMMA[0], GAMMA[1]), matrix_product(GAMMA[2], GAMMA[3]))]


class Algebra:
    """The polynomial ring of sympy over complex floats in the components
    x<k>_<mu> of the index vectors of a file and the gamma-5 mark t.  Every
    gamma-5 of a Dirac string carries t, with t^2 = 1: the terms of odd
    gamma-5 number are those with t, which Sub(A=0*A,X) drops and a trace
    keeps (t = 1)."""

    def __init__(self, indices):
        names = [f"x{k}_{mu}" for k in indices for mu in range(4)] + ["t"]
        self.ring, *gens = ring(",".join(names), CC)
        self.t_at = len(names) - 1
        self.t = gens[-1]
        self.components = {k: gens[4 * n:4 * n + 4] for n, k in enumerate(indices)}
        self.slots = {k: list(range(4 * n, 4 * n + 4)) for n, k in enumerate(indices)}

    def mapped(self, p, change):
        """The polynomial of change(exponents, coefficient) -> (exponents, coefficient) or None per term."""
        if not isinstance(p, PolyElement):
            p = self.ring(p)
        out = self.ring.zero
        for exponents, c in p.terms():
            term = change(list(exponents), c)
            if term is not None:
                out += self.ring({tuple(term[0]): term[1]})
        return out

    def odd_gamma5_reduced(self, p):
        if not isinstance(p, PolyElement) or all(e[self.t_at] < 2 for e in p.keys()):
            return p

        def reduce(e, c):
            e[self.t_at] %= 2
            return e, c

        return self.mapped(p, reduce)

    def without_gamma5(self, p):
        return self.mapped(p, lambda e, c: None if e[self.t_at] else (e, c))

    def gamma5_kept(self, p):
        def keep(e, c):
            e[self.t_at] = 0
            return e, c

        return self.mapped(p, keep)

    def real_part(self, p):
        return self.mapped(p, lambda e, c: (e, CC(complex(c).real)))

    def contract(self, p, k):
        """x^a x^b of index k replaced by the metric g^ab."""
        slots = self.slots[k]
        if not isinstance(p, PolyElement) or all(sum(e[s] for s in slots) < 2 for e in p.keys()):
            return p

        def metric(e, c):
            powers = [e[s] for s in slots]
            if sum(powers) < 2:
                return e, c
            if 2 not in powers:
                return None
            for s in slots:
                e[s] = 0
            return e, c * METRIC[powers.index(2)]

        return self.mapped(p, metric)

    def substituted(self, p, k, q):
        """p with index vector m<k> replaced by the vector q."""
        if not isinstance(p, PolyElement):
            return p
        return p.compose([(x, self.ring(c) if not isinstance(c, PolyElement) else c) for x, c in zip(self.components[k], q.c)])


class Vector:
    """Contravariant components."""

    def __init__(self, c):
        self.c = list(c)

    def __add__(self, o):
        return Vector(a + b for a, b in zip(self.c, o.c))

    def __sub__(self, o):
        return Vector(a - b for a, b in zip(self.c, o.c))

    def __neg__(self):
        return Vector(-a for a in self.c)

    def __pos__(self):
        return self

    def __mul__(self, s):
        return Vector(a * s for a in self.c)

    __rmul__ = __mul__

    def __truediv__(self, s):
        return Vector(a * (1 / s) for a in self.c)


class Dirac:
    algebra = None

    def __init__(self, m):
        self.m = [[Dirac.algebra.odd_gamma5_reduced(x) for x in row] for row in m]

    def map(self, f):
        return Dirac([[f(x) for x in row] for row in self.m])

    @staticmethod
    def of(x):
        return x.m if isinstance(x, Dirac) else [[x if r == c else 0 for c in range(4)] for r in range(4)]

    def __add__(self, o):
        b = Dirac.of(o)
        return Dirac([[self.m[r][c] + b[r][c] for c in range(4)] for r in range(4)])

    __radd__ = __add__

    def __sub__(self, o):
        return self + (-1) * o

    def __rsub__(self, o):
        return (-1) * self + o

    def __neg__(self):
        return self.map(lambda x: -x)

    def __mul__(self, o):
        if isinstance(o, Dirac):
            return Dirac(matrix_product(self.m, o.m))
        return self.map(lambda x: x * o)

    def __rmul__(self, o):
        return self.map(lambda x: o * x)

    def __truediv__(self, s):
        return self.map(lambda x: x * (1 / s))

    def trace(self):
        return sum((self.m[k][k] for k in range(4)), 0)


def dot(a, b):
    return sum((METRIC[k] * a.c[k] * b.c[k] for k in range(4)), 0)


def gamma_of(line, v):
    if v == "gamma5":
        return Dirac([[Dirac.algebra.t * x for x in row] for row in GAMMA5])
    return Dirac([[sum((METRIC[k] * v.c[k] * GAMMA[k][r][c] for k in range(4)), 0) for c in range(4)] for r in range(4)])


def number(x):
    if isinstance(x, PolyElement):
        if not x:
            return 0j
        if not x.is_ground:
            raise ValueError(f"an index is left uncontracted: {x}")
        return complex(x.LC)
    return complex(x)


def statements(text):
    """The statements without comments, each with its text joined over lines."""
    lines = [line for line in text.split("\n") if not line.startswith("%")]
    joined = "".join(line.split("%")[0] for line in lines)
    return [s.strip() for s in re.split(r"[$;]", joined) if s.strip()]


def operand_start(t, end):
    """Start of the name or parenthesized group that ends before end."""
    k = end - 1
    if t[k] == ")":
        depth = 0
        while True:
            depth += {")": 1, "(": -1}.get(t[k], 0)
            if depth == 0:
                return k
            k -= 1
    while k > 0 and (t[k - 1].isalnum() or t[k - 1] == "_"):
        k -= 1
    return k


def operand_end(t, start):
    """End of the name or parenthesized group that begins at start."""
    k = start
    if t[k] == "(":
        depth = 0
        while True:
            depth += {"(": 1, ")": -1}.get(t[k], 0)
            k += 1
            if depth == 0:
                return k
    while k < len(t) and (t[k].isalnum() or t[k] == "_"):
        k += 1
    return k


def python_text(expression):
    """REDUCE's a.b (names or parenthesized groups) as dot(a,b), ^ as **."""
    t = expression.lower().replace("^", "**").replace("g(ln,", "gamma_of(ln,")
    while True:
        at = next((k for k in range(1, len(t) - 1) if t[k] == "." and not t[k + 1].isdigit()), None)
        if at is None:
            return t
        left, right = operand_start(t, at), operand_end(t, at + 1)
        t = t[:left] + "dot(" + t[left:at] + "," + t[at + 1:right] + ")" + t[right:]


WHERE = re.compile(r"^\((\w+) where (\w+)=>(.*)\)$")
SUB = re.compile(r"^sub\(a=0\*a,(\w+)\)$")


def value_of(expression, env, algebra):
    """An assigned value: a substitution, or an expression of the file."""
    where = WHERE.match(expression)
    if where:
        base, symbol, replacement = where.groups()
        if symbol == "i":
            return each_scalar(env[base], algebra.real_part)
        q = eval(python_text(replacement), env)
        return each_scalar(env[base], lambda x: algebra.substituted(x, int(symbol[1:]), q))
    sub = SUB.match(expression)
    if sub:
        return each_scalar(env[sub.group(1)], algebra.without_gamma5)
    return eval(python_text(expression), env)


def each_scalar(value, f):
    return value.map(f) if isinstance(value, Dirac) else f(value)


def run(path, params, momenta):
    text = open(path).read()
    name = path.split("/")[-1]
    problems = [f"line {n} has {len(line)} columns" for n, line in enumerate(text.split("\n"), 1) if len(line) > 76]
    every = statements(text)
    used_indices = sorted({int(k) for k in re.findall(r"\bm(\d+)\b", " ".join(every).lower())})
    algebra = Dirac.algebra = Algebra(used_indices)
    env = {"i": 1j, "ln": "ln", "a": "gamma5", "dot": dot, "gamma_of": gamma_of, "sqrt": sqrt}
    env.update({k.lower(): v for k, v in params.items()})
    env["propden"] = lambda p, m, w: m**2 - dot(p, p)
    for k, p in momenta.items():
        env[f"p{k}"] = Vector(p)
    for k, x in algebra.components.items():
        env[f"m{k}"] = Vector(x)
    indices, spur = [], True
    counts = {"loops": 0, "vertices": 0, "propagators": 0, "subdiagrams": 0}
    for at, s in enumerate(every):
        if s.count("(") != s.count(")"):
            problems.append(f"unbalanced parentheses in {s!r}")
        low = s.lower()
        words = low.split()
        if words[0] in ("vector", "mass", "mshell", "operator", "end"):
            continue
        if words[0] == "let":
            target, value = low[3:].split("=", 1)
            env[target.strip()] = eval(python_text(value), env)
        elif words[0] == "nospur":
            spur = False
        elif words[0] == "spur":
            spur = True
            counts["loops"] += 1
        elif words[0] == "index":
            k = int(words[1][1:])
            indices.append(k)
            if not any(re.search(rf"\bm{k}\b", t.lower()) and not t.lower().startswith(("index", "remind")) for t in every):
                problems.append(f"index m{k} declared but not used")
        elif words[0] == "remind":
            for m in "".join(words[1:]).split(","):
                indices.remove(int(m[1:]))
        elif words[0] == "clear":
            for v in "".join(words[1:]).split(","):
                env.pop(v, None)
        elif ":=" in s:
            target, value = [x.strip() for x in low.split(":=", 1)]
            if re.match(r"vrt_\d+$", target) and not re.match(r"(vrt_|fl|-4\*|sub\(|\(vrt_)", value):
                counts["vertices"] += 1
            if target == "ghostfact":
                counts["subdiagrams"] += 1
            if target == "denominator_":
                counts["propagators"] = value.count("propden(")
            result = value_of(value, env, algebra)
            for k in indices:
                result = each_scalar(result, lambda x: algebra.contract(x, k))
            if spur and isinstance(result, Dirac):
                result = algebra.gamma5_kept(result.trace()) * 0.25
            env[target] = result
            later = " ".join(every[at + 1:]).lower()
            if target not in ("totfactor_", "numerator_", "denominator_") and not re.search(
                rf"(:=|[*+(,-])\s*{re.escape(target)}\b", later
            ):
                problems.append(f"{target} assigned but never read")
        else:
            problems.append(f"unknown statement {s!r}")
    for p in problems:
        print(f"problem {name}: {p}")
    value = number(env["totfactor_"]) * number(env["numerator_"]) / number(env["denominator_"])
    print(
        f"file {name} value {value.real!r} loops {counts['loops']} vertices {counts['vertices']}"
        f" propagators {counts['propagators']} subdiagrams {counts['subdiagrams']}"
    )


def main():
    params, momenta = {}, {}
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "param":
            params[words[1]] = float(words[2])
        elif words[0] == "momentum":
            momenta[int(words[1])] = [float(x) for x in words[2:6]]
    for path in sys.argv[1:]:
        run(path, params, momenta)


main()
