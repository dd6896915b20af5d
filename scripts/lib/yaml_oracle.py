# What python3-ruamel.yaml (YAML 1.2, safe, duplicate keys refused) makes of
# YAML texts, as the YAML reader's oracle: `python3 yaml_oracle.py IN OUT`
# reads a JSON array of texts and writes a JSON array of outcomes, each
# {"value": V}, {"error": "ExceptionClass"} or {"none": true} (no
# document). Scalar keys are kept as their text, as the reader keeps them,
# by making every scalar key a string before the values are built. Values
# JSON cannot hold are written as {"!float": ".nan"}, {"!timestamp": ...},
# {"!binary": hex}. Used by scripts/gen-yaml-cases and scripts/fuzz-yaml.
import datetime
import json
import math
import sys
import warnings

from ruamel.yaml import YAML
from ruamel.yaml.nodes import MappingNode, ScalarNode, SequenceNode

warnings.simplefilter("ignore")


def string_keys(node, seen):
    if id(node) in seen:
        return
    seen.add(id(node))
    if isinstance(node, MappingNode):
        pairs = []
        for k, v in node.value:
            if isinstance(k, ScalarNode) and k.tag != "tag:yaml.org,2002:merge":
                k = ScalarNode("tag:yaml.org,2002:str", k.value, k.start_mark, k.end_mark)
            string_keys(k, seen)
            string_keys(v, seen)
            pairs.append((k, v))
        node.value = pairs
    elif isinstance(node, SequenceNode):
        for v in node.value:
            string_keys(v, seen)


def encode(v, depth=0):
    if depth > 200:
        raise RecursionError("recursive")
    if isinstance(v, bool) or v is None or isinstance(v, (int, str)):
        return v
    if isinstance(v, float):
        if math.isnan(v):
            return {"!float": ".nan"}
        if math.isinf(v):
            return {"!float": ".inf" if v > 0 else "-.inf"}
        return v
    if isinstance(v, (datetime.date, datetime.datetime)):
        return {"!timestamp": v.isoformat()}
    if isinstance(v, dict):
        return {str(k): encode(x, depth + 1) for k, x in v.items()}
    if isinstance(v, list):
        return [encode(x, depth + 1) for x in v]
    if isinstance(v, bytes):
        return {"!binary": v.hex()}
    raise TypeError(type(v).__name__)


def outcome(text):
    yaml = YAML(typ="safe", pure=True)
    try:
        node = yaml.compose(text)
        if node is None:
            return {"none": True}
        string_keys(node, set())
        return {"value": encode(yaml.constructor.construct_document(node))}
    except Exception as e:  # every refusal is an outcome
        return {"error": type(e).__name__}


if __name__ == "__main__":
    texts = json.load(open(sys.argv[1]))
    json.dump([outcome(t) for t in texts], open(sys.argv[2], "w"), ensure_ascii=False)
