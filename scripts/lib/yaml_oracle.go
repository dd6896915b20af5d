// What gopkg.in/yaml.v2 makes of YAML texts when the Beats load their
// configuration (yaml.Unmarshal into an interface{}, the first document
// only), as the oracle of the YAML reader's Beats rules:
// `yaml_oracle IN OUT` reads a JSON array of texts and writes a JSON array
// of outcomes as scripts/lib/yaml_oracle.py does: {"value": V},
// {"error": message} or {"none": true} (the text holds no document).
// Floats keep a "." or an exponent so that 1.0 is not read back as 1;
// non-finite ones are {"!float": ".nan"}. A key that is not a string is
// written as its Go type and value ("!int 1", "!bool true", "!<nil> <nil>").
// Built and run by
// scripts/lib/go-yaml-oracle, offline, against Debian's
// golang-gopkg-yaml.v2-dev.
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"math"
	"os"
	"strconv"
	"strings"

	"gopkg.in/yaml.v2"
)

func encode(v interface{}, depth int) (interface{}, error) {
	if depth > 200 {
		return nil, fmt.Errorf("recursive")
	}
	switch x := v.(type) {
	case nil, bool, string:
		return x, nil
	case int:
		return json.Number(strconv.FormatInt(int64(x), 10)), nil
	case int64:
		return json.Number(strconv.FormatInt(x, 10)), nil
	case uint64:
		return json.Number(strconv.FormatUint(x, 10)), nil
	case float64:
		if math.IsNaN(x) {
			return map[string]interface{}{"!float": ".nan"}, nil
		}
		if math.IsInf(x, 0) {
			if x > 0 {
				return map[string]interface{}{"!float": ".inf"}, nil
			}
			return map[string]interface{}{"!float": "-.inf"}, nil
		}
		text := strconv.FormatFloat(x, 'g', -1, 64)
		if !strings.ContainsAny(text, ".e") {
			text += ".0"
		}
		return json.Number(text), nil
	case []interface{}:
		out := make([]interface{}, 0, len(x))
		for _, item := range x {
			e, err := encode(item, depth+1)
			if err != nil {
				return nil, err
			}
			out = append(out, e)
		}
		return out, nil
	case map[interface{}]interface{}:
		out := make(map[string]interface{}, len(x))
		for k, item := range x {
			e, err := encode(item, depth+1)
			if err != nil {
				return nil, err
			}
			key, ok := k.(string)
			if !ok {
				// Marked, so that the key 1 and the key "1" stay two.
				key = fmt.Sprintf("!%T %v", k, k)
			}
			out[key] = e
		}
		return out, nil
	}
	return nil, fmt.Errorf("unexpected type %T", v)
}

func outcome(text string) map[string]interface{} {
	// Unmarshal cannot tell an empty stream from a null document; the
	// decoder reports the first as io.EOF.
	var first interface{}
	if err := yaml.NewDecoder(bytes.NewReader([]byte(text))).Decode(&first); err == io.EOF {
		return map[string]interface{}{"none": true}
	}
	var v interface{}
	if err := yaml.Unmarshal([]byte(text), &v); err != nil {
		return map[string]interface{}{"error": err.Error()}
	}
	e, err := encode(v, 0)
	if err != nil {
		return map[string]interface{}{"error": err.Error()}
	}
	return map[string]interface{}{"value": e}
}

func main() {
	if len(os.Args) != 3 {
		fmt.Fprintln(os.Stderr, "usage: yaml_oracle IN OUT")
		os.Exit(2)
	}
	in, err := os.ReadFile(os.Args[1])
	if err != nil {
		panic(err)
	}
	var texts []string
	if err := json.Unmarshal(in, &texts); err != nil {
		panic(err)
	}
	outcomes := make([]map[string]interface{}, 0, len(texts))
	for _, t := range texts {
		outcomes = append(outcomes, outcome(t))
	}
	var buf bytes.Buffer
	enc := json.NewEncoder(&buf)
	enc.SetEscapeHTML(false)
	if err := enc.Encode(outcomes); err != nil {
		panic(err)
	}
	if err := os.WriteFile(os.Args[2], buf.Bytes(), 0o644); err != nil {
		panic(err)
	}
}
