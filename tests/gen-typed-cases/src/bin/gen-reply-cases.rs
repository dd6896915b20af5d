//! The plug-in replies' records as serde reads them: writes each reply text
//! with the reader it goes through and either the record read (as JSON) or
//! serde_json's message with its line and column. The cv-wasm tests compare
//! the C++ reader with these cases.
use serde::{Deserialize, Serialize};
use serde_json::Value;
use std::collections::BTreeMap;

#[derive(Deserialize, Serialize)]
struct Metric {
    name: String,
    #[serde(default)]
    tags: BTreeMap<String, String>,
    #[serde(default)]
    fields: BTreeMap<String, Value>,
    time: String,
}

#[derive(Deserialize, Serialize)]
struct SampleResult {
    sample: String,
    #[serde(default)]
    metrics: Vec<Metric>,
    #[serde(default)]
    line_protocol: String,
    #[serde(default)]
    warnings: Vec<String>,
    #[serde(default)]
    error: Option<String>,
}

#[derive(Deserialize, Serialize)]
struct RawResponse {
    abi: u32,
    #[serde(default)]
    telegraf_version: String,
    #[serde(default)]
    results: Option<Vec<SampleResult>>,
    #[serde(default)]
    parsers: Option<Vec<String>>,
    #[serde(default)]
    error: Option<String>,
}

#[derive(Deserialize, Serialize)]
struct Raw {
    #[serde(default)]
    error: Option<String>,
}

#[derive(Deserialize, Serialize)]
struct VrlLabel {
    message: String,
    primary: bool,
    start: u64,
    end: u64,
}

#[derive(Deserialize, Serialize)]
struct VrlDiagnostic {
    severity: String,
    code: u64,
    message: String,
    #[serde(default)]
    labels: Vec<VrlLabel>,
    #[serde(default)]
    notes: Vec<String>,
}

#[derive(Deserialize, Serialize)]
struct VrlResult {
    event: Value,
    #[serde(default)]
    output: Option<Value>,
    dropped: bool,
    #[serde(default)]
    error: Option<String>,
}

#[derive(Deserialize, Serialize)]
struct VrlResponse {
    abi: u32,
    vector_version: String,
    vrl_version: String,
    compiled: bool,
    #[serde(default)]
    diagnostics: Vec<VrlDiagnostic>,
    #[serde(default)]
    diagnostics_text: String,
    #[serde(default)]
    results: Vec<VrlResult>,
}

fn read<T: for<'de> Deserialize<'de> + Serialize>(text: &str) -> Value {
    match serde_json::from_str::<T>(text) {
        // The record as compact text: deep values stay out of the file's own nesting.
        Ok(v) => serde_json::json!({"ok": serde_json::to_string(&v).unwrap()}),
        Err(e) => serde_json::json!({"error": e.to_string()}),
    }
}

fn case(reader: &str, text: &str) -> Value {
    let result = match reader {
        "raw" => read::<RawResponse>(text),
        "rejection" => read::<Raw>(text),
        _ => read::<VrlResponse>(text),
    };
    let mut out = serde_json::json!({"reader": reader, "input": text});
    for (k, v) in result.as_object().unwrap() {
        out[k] = v.clone();
    }
    out
}

// Values of every JSON type, for each member in turn.
const VALUES: &[&str] = &[
    "null", "true", "0", "1", "-1", "4294967295", "4294967296", "18446744073709551615", "18446744073709551616",
    "-0", "1.0", "1e2", "\"\"", "\"x\"", "[]", "[\"a\"]", "[1]", "{}", "{\"a\":\"b\"}", "{\"a\":1}",
];

fn main() {
    let out_path = std::env::args().nth(1).expect("output path");
    let mut cases = Vec::new();

    let metric = r#"{"name":"m","tags":{"t":"1"},"fields":{"i":5,"f":5.5,"s":"x","b":true},"time":"2024-01-02T03:04:05Z"}"#;
    let sample = format!(r#"{{"sample":"a.json","metrics":[{metric}],"line_protocol":"m t=1 5\n","warnings":["w"],"error":null}}"#);
    let raw = format!(r#"{{"abi":1,"telegraf_version":"1.30.0","results":[{sample}],"parsers":["csv","json"],"error":null}}"#);
    let label = r#"{"message":"here","primary":true,"start":0,"end":3}"#;
    let diagnostic = format!(r#"{{"severity":"error","code":100,"message":"m","labels":[{label}],"notes":["n"]}}"#);
    let result = r#"{"event":{"a":1},"output":{"a":2},"dropped":false,"error":null}"#;
    let vrl = format!(
        r#"{{"abi":1,"vector_version":"0.40.0","vrl_version":"0.18.0","compiled":true,"diagnostics":[{diagnostic}],"diagnostics_text":"t","results":[{result}]}}"#
    );

    // Each member of each record replaced by each value, and left out.
    let records: Vec<(&str, String, Vec<&str>, Box<dyn Fn(&str) -> String>)> = vec![
        ("raw", raw.clone(), vec!["abi", "telegraf_version", "results", "parsers", "error"], Box::new(|s: &str| s.to_string())),
        ("raw", sample.clone(), vec!["sample", "metrics", "line_protocol", "warnings", "error"],
         Box::new(|s: &str| format!(r#"{{"abi":1,"results":[{s}]}}"#))),
        ("raw", metric.to_string(), vec!["name", "tags", "fields", "time"],
         Box::new(|s: &str| format!(r#"{{"abi":1,"results":[{{"sample":"a","metrics":[{s}]}}]}}"#))),
        ("rejection", r#"{"error":"e"}"#.to_string(), vec!["error"], Box::new(|s: &str| s.to_string())),
        ("vrl", vrl.clone(), vec!["abi", "vector_version", "vrl_version", "compiled", "diagnostics", "diagnostics_text", "results"],
         Box::new(|s: &str| s.to_string())),
        ("vrl", diagnostic.clone(), vec!["severity", "code", "message", "labels", "notes"],
         Box::new(|s: &str| format!(r#"{{"abi":1,"vector_version":"","vrl_version":"","compiled":false,"diagnostics":[{s}]}}"#))),
        ("vrl", label.to_string(), vec!["message", "primary", "start", "end"],
         Box::new(|s: &str| format!(r#"{{"abi":1,"vector_version":"","vrl_version":"","compiled":false,"diagnostics":[{{"severity":"e","code":1,"message":"m","labels":[{s}]}}]}}"#))),
        ("vrl", result.to_string(), vec!["event", "output", "dropped", "error"],
         Box::new(|s: &str| format!(r#"{{"abi":1,"vector_version":"","vrl_version":"","compiled":false,"results":[{s}]}}"#))),
    ];
    for (reader, record, members, wrap) in &records {
        cases.push(case(reader, &wrap(record)));
        let object: serde_json::Map<String, Value> = serde_json::from_str(record).unwrap();
        for member in members {
            let mut without = object.clone();
            without.remove(*member);
            cases.push(case(reader, &wrap(&serde_json::to_string(&without).unwrap())));
            for value in VALUES {
                let mut parts = Vec::new();
                for (k, v) in &object {
                    let text = if k == member { value.to_string() } else { serde_json::to_string(v).unwrap() };
                    parts.push(format!("{}:{}", serde_json::to_string(k).unwrap(), text));
                }
                cases.push(case(reader, &wrap(&format!("{{{}}}", parts.join(",")))));
            }
            // The member twice.
            let twice = format!("{{{}:{},{}", serde_json::to_string(member).unwrap(),
                                serde_json::to_string(&object[*member]).unwrap(), &serde_json::to_string(&object).unwrap()[1..]);
            cases.push(case(reader, &wrap(&twice)));
        }
    }

    // The text around the record, numbers and strings, nesting.
    let texts: Vec<String> = vec![
        "".into(), " ".into(), "null".into(), "[]".into(), "1".into(), "\"x\"".into(), "{".into(), "{\"abi\"".into(),
        "{\"abi\":".into(), "{\"abi\":1".into(), "{\"abi\":1,".into(), "{\"abi\":1,}".into(), "{\"abi\":1}}".into(),
        "{\"abi\":1} x".into(), "{\"abi\":1}\n\t ".into(), " \n{\"abi\":1}".into(), "{\"abi\":1}{}".into(),
        "{abi:1}".into(), "{'abi':1}".into(), "{\"abi\" 1}".into(), "{\"abi\":01}".into(), "{\"abi\":1.}".into(),
        "{\"abi\":-}".into(), "{\"abi\":1e}".into(), "{\"abi\":+1}".into(), "{\"abi\":0x1}".into(), "{\"abi\":NaN}".into(),
        "{\"abi\":1,\"error\":\"\\u00e9\\n\\\"\"}".into(), "{\"abi\":1,\"error\":\"\\ud83d\\ude00\"}".into(),
        "{\"abi\":1,\"error\":\"\\ud83d\"}".into(), "{\"abi\":1,\"error\":\"\\ude00\"}".into(), "{\"abi\":1,\"error\":\"\\x\"}".into(),
        "{\"abi\":1,\"error\":\"a\tb\"}".into(), "{\"abi\":1,\"error\":\"a\nb\"}".into(), "{\"abi\":1,\"error\":\"é€😀\"}".into(),
        "{\"abi\":1,\"error\":\"\\u12\"}".into(), "{\"abi\":1,\"error\":\"abc".into(), "{\"abi\":1,\n\"x\":[1,\n{\"y\":tru}]}".into(),
        "{\"abi\":1,\"x\":[1,{\"y\":null}],\"z\":{\"a\":[]}}".into(), "{\"abi\":1,\"x\":1e400}".into(), "{\"abi\":1,\"x\":-1e400}".into(),
        "{\"abi\":1,\"\":1}".into(), "{\"abi\":1,\"abi\":2}".into(), "\u{feff}{\"abi\":1}".into(),
    ];
    for text in &texts {
        for reader in ["raw", "rejection", "vrl"] {
            cases.push(case(reader, text));
        }
    }
    let numbers = [
        "0", "-0", "-0.0", "1.5", "1e2", "1E+2", "1e-2", "123456789012345678901234567890", "-9223372036854775808",
        "-9223372036854775809", "18446744073709551615", "18446744073709551616", "0.1", "5e-324", "1.7976931348623157e308",
        "2.2250738585072014e-308", "100000000000000000000000.0",
    ];
    for n in numbers {
        cases.push(case("raw", &format!(r#"{{"abi":1,"results":[{{"sample":"s","metrics":[{{"name":"m","fields":{{"v":{n}}},"time":"t"}}]}}]}}"#)));
        cases.push(case("vrl", &format!(r#"{{"abi":1,"vector_version":"","vrl_version":"","compiled":true,"results":[{{"event":{n},"output":[{n}],"dropped":false}}]}}"#)));
    }
    // Depth: a Value nested inside the record; serde_json refuses the 128th
    // level of nesting.
    for depth in [120usize, 124, 125, 126, 127, 128, 129, 200] {
        let nested = format!("{}{}", "[".repeat(depth), "]".repeat(depth));
        cases.push(case("vrl", &format!(r#"{{"abi":1,"vector_version":"","vrl_version":"","compiled":true,"results":[{{"event":{nested},"dropped":false}}]}}"#)));
        cases.push(case("raw", &format!(r#"{{"abi":1,"x":{nested}}}"#)));
        cases.push(case("rejection", &format!(r#"{{"x":{nested},"error":"e"}}"#)));
    }

    // Members no record knows are passed over: serde_json checks their
    // syntax only.
    let ignored = [
        "-", "-a", "--1", "01", "1.", "1.a", "1e", "1e+", "1ea", "1E-7", "1e400", "-1e400", "123456789012345678901234567890",
        "[", "[1", "[1,", "[1,]", "[1 2]", "[,1]", "[]", "[[]]", "[[],{}]", "{", "{\"a\"", "{\"a\" 1}", "{\"a\":", "{\"a\":1,}",
        "{\"a\":1 \"b\":2}", "{1:2}", "{,}", "{\"a\":1,", "{\"a\":[1,{\"b\":null}],\"a\":2}", "\"abc", "\"\\", "\"\\x\"", "\"\\u12\"",
        "\"\\u12G4\"", "\"\\uDC00\"", "\"\\uD800\"", "\"\\uD800\\n\"", "\"\\uD800\\u0041\"", "\"a\u{1}\"", "\"a\nb\"", "tru",
        "trux", "nulL", "[fals]", "x", "]", "}",
    ];
    // Records written as lists, which serde reads too.
    let lists = [
        ("raw", "[1]"), ("raw", "[1,\"v\"]"), ("raw", "[1,\"v\",null,null,\"e\"]"), ("raw", "[1,\"v\",null,null,\"e\",2]"),
        ("raw", "[1,\"v\",null,null,\"e\",]"), ("raw", "[1,\"v\",[[\"s\"]],[\"csv\"]]"), ("raw", "[1,\"v\",[[]]]"),
        ("raw", "[1,\"v\",[[\"s\",[[\"m\",{},{},\"t\"]]]]]"), ("raw", "[1,\"v\",[[\"s\",[[\"m\"]]]]]"), ("raw", "[\"1\"]"),
        ("raw", "[1,2]"), ("raw", "[null]"), ("rejection", "[]"), ("rejection", "[null]"), ("rejection", "[\"e\"]"),
        ("rejection", "[\"e\",1]"), ("rejection", "[1]"), ("vrl", "[1]"), ("vrl", "[1,\"a\",\"b\"]"),
        ("vrl", "[1,\"a\",\"b\",true]"), ("vrl", "[1,\"a\",\"b\",true,[],\"t\",[[null,null,false]]]"),
        ("vrl", "[1,\"a\",\"b\",true,[[\"error\",1,\"m\",[[\"l\",true,0,1]]]]]"), ("vrl", "[1,\"a\",\"b\",true,[[\"error\"]]]"),
        ("vrl", "[1,\"a\",\"b\",true,[],\"t\",[[{}]]]"), ("vrl", "[1,\"a\",\"b\",true,[],\"t\",[],9]"),
    ];
    for (reader, text) in lists {
        cases.push(case(reader, text));
    }

    for text in ignored {
        cases.push(case("raw", &format!("{{\"abi\":1,\"x\":{text}}}")));
        cases.push(case("raw", &format!("{{\"x\":{text},\"abi\":1}}")));
    }

    let doc = serde_json::to_string_pretty(&cases).unwrap();
    std::fs::write(&out_path, doc + "\n").unwrap();
    eprintln!("{} cases", cases.len());
}
