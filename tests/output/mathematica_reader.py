# Reads a MATHEMATICA file of Quorvel's writer with sympy's Mathematica
# parser and runs it at the points given on standard input (nsub and the
# four-momenta E px py pz of all particles per line), with its own
# initSum/addToSum/finishSum, the denominator propDen(P, m, 0) = m^2 - P.P
# and the scalar product SC of numeric momenta.  Prints, per point, "value V" for each finishSum, and before the
# values one line per statement the parser refused ("refused LINE: ...") or
# read as something else than the file means ("misread LINE: ...").
#   usage: python3 mathematica_reader.py FILE <points
import sys

from sympy import Function, Symbol, Tuple, expand
from sympy.parsing.mathematica import parse_mathematica


def statements(text):
    """(line, text) of each statement: comments blanked, split at ';' and at
    line ends outside brackets."""
    blank, depth, k = [], 0, 0
    while k < len(text):
        if text.startswith("(*", k):
            end = text.index("*)", k) + 2
            blank.append("".join(c if c == "\n" else " " for c in text[k:end]))
            k = end
        else:
            blank.append(text[k])
            k += 1
    text = "".join(blank)
    start = 0
    for k, c in enumerate(text + ";"):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == ";" or (c == "\n" and depth == 0):
            part = text[start:k]
            if part.strip():
                yield text.count("\n", 0, start + len(part) - len(part.lstrip())) + 1, part
            start = k + 1


def parse(path):
    actions = []
    for line, text in statements(open(path).read()):
        try:
            expression = parse_mathematica(text)
        except Exception as error:
            reason = " ".join(str(error).split())  # one line per note
            note = f"refused {line}: {text.strip()!r}: {type(error).__name__}: {reason}"
            try:
                expression = parse_mathematica(" ".join(text.split("\n")))
                note += "; parses with its line breaks removed"
            except Exception:
                print(note)
                continue
            print(note)
        name = type(expression).__name__ if not isinstance(expression, Symbol) else expression.name
        if name == "Set" and isinstance(expression.args[0], Symbol):
            actions.append(("set", expression.args[0].name, expression.args[1]))
        elif name in ("initSum", "addToSum", "finishSum"):
            actions.append((name,))
        elif name in ("SetAttributes", "SetDelayed"):
            pass  # the rules of SC: this script's SC is bilinear itself
        else:
            print(f"misread {line}: {text.strip()!r} as {expression}")
    return actions


def run(actions, momenta):
    vectors = {f"p{k + 1}": momenta[4 * k:4 * k + 4] for k in range(len(momenta) // 4)}
    env = {}

    def vector(a):
        a = expand(a)
        return [sum(float(a.coeff(Symbol(n))) * v[c] for n, v in vectors.items() if n not in env) for c in range(4)]

    def SC(a, b):
        x, y = vector(a), vector(b)
        return x[0] * y[0] - x[1] * y[1] - x[2] * y[2] - x[3] * y[3]

    # The propagator denominator m^2 - P.P (the files of the tests have no widths).
    def propDen(p, m, w):
        if w != 0:
            raise ValueError("propDen with a width")
        return m * m - SC(p, p)

    def value(expression):
        for _ in range(10):
            expression = expression.xreplace({Symbol(n): v for n, v in env.items()})
        rules = {}
        for list_name in ("substitutions", "parameters"):
            for rule in env.get(list_name, Tuple()):
                rules[rule.args[0]] = rule.args[1]
        for _ in range(10):
            expression = expression.xreplace(rules)
        expression = expression.replace(Function("propDen"), lambda p, m, w: propDen(p, float(m), float(w)))
        expression = expression.replace(Function("SC"), SC)
        return float(expression.evalf(30))

    total = None
    for action in actions:
        if action[0] == "set":
            env[action[1]] = action[2]
        elif action[0] == "initSum":
            total = 0.0
        elif action[0] == "addToSum":
            total += value(env["totFactor"] * env["numerator"] / env["denominator"])
        else:
            print(f"value {total!r}")


actions = parse(sys.argv[1])
numbers = sys.stdin.read().split()
while numbers:
    count = 16
    run(actions, [float(x) for x in numbers[1:1 + count]])
    numbers = numbers[1 + count:]
