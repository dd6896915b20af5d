// Writes the expected outcome of typed reads of spec records as Rust's
// serde, serde_json and serde_path_to_error word them, and python-free
// semver requirement verdicts, for the C++ tests to compare against.
// Mirrors the records declared in src/cv-spec (field order, keys, presence).
use serde::Deserialize;
use serde_json::{json, Value};
use std::collections::BTreeMap;
use std::io::Write;

mod fleet_objects;
mod policies;
mod selector;
mod settings;
mod usage;
mod workload;

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Metadata {
    name: String,
    owner: String,
    #[serde(default)]
    description: Option<String>,
    #[serde(default)]
    labels: BTreeMap<String, String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Use {
    template: String,
    #[serde(default)]
    with: BTreeMap<String, Value>,
    #[serde(default)]
    tags: BTreeMap<String, String>,
    #[serde(default, rename = "alertLabels")]
    alert_labels: BTreeMap<String, String>,
    #[serde(default)]
    notes: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct UseDefaults {
    #[serde(default)]
    tags: BTreeMap<String, String>,
    #[serde(default, rename = "alertLabels")]
    alert_labels: BTreeMap<String, String>,
}

#[derive(Deserialize)]
#[serde(rename_all = "lowercase")]
#[allow(dead_code)]
enum ParamType {
    String,
    Integer,
    Number,
    Boolean,
    Duration,
    List,
    Table,
    Secret,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Param {
    #[serde(rename = "type")]
    kind: ParamType,
    #[serde(default)]
    required: bool,
    #[serde(default)]
    default: Option<Value>,
    #[serde(default)]
    values: Vec<String>,
    #[serde(default)]
    alert: bool,
    #[serde(default)]
    description: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Alert {
    #[serde(default)]
    expr: Option<String>,
    #[serde(default)]
    absent: Option<String>,
    window: String,
    #[serde(rename = "for")]
    for_: String,
    #[serde(default)]
    summary: Option<String>,
    #[serde(default)]
    description: Option<String>,
    #[serde(default)]
    labels: BTreeMap<String, String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct ForEach {
    param: String,
    #[serde(default)]
    tag: Option<String>,
}

fn outcome<T: for<'de> Deserialize<'de>>(value: &Value) -> Value {
    match serde_path_to_error::deserialize::<_, T>(value.clone()) {
        Ok(_) => Value::Null,
        Err(e) => {
            let path = e.path().to_string();
            let message = e.inner().to_string();
            Value::String(if path == "." { message } else { format!("{}: {}", path, message) })
        }
    }
}

fn read(type_name: &str, value: &Value) -> Value {
    match type_name {
        "Metadata" => outcome::<Metadata>(value),
        "Use" => outcome::<Use>(value),
        "UseDefaults" => outcome::<UseDefaults>(value),
        "Param" => outcome::<Param>(value),
        "Alert" => outcome::<Alert>(value),
        "ForEach" => outcome::<ForEach>(value),
        "map<Use>" => outcome::<BTreeMap<String, Use>>(value),
        "map<Param>" => outcome::<BTreeMap<String, Param>>(value),
        "map<Alert>" => outcome::<BTreeMap<String, Alert>>(value),
        "map<string>" => outcome::<BTreeMap<String, String>>(value),
        "list<string>" => outcome::<Vec<String>>(value),
        _ => fleet_objects::read(type_name, value).unwrap_or_else(|| panic!("unknown type {}", type_name)),
    }
}

// One valid value with every field set, and the field keys in order.
fn samples() -> Vec<(&'static str, Value, Vec<&'static str>)> {
    vec![
        ("Metadata", json!({"name": "web", "owner": "ops", "description": "d", "labels": {"tier": "web"}}),
         vec!["name", "owner", "description", "labels"]),
        ("Use", json!({"template": "t", "with": {"n": 3, "s": "x", "t": {"l": [1, 2.5]}}, "tags": {"a": "b"},
                       "alertLabels": {"c": "d"}, "notes": "n"}),
         vec!["template", "with", "tags", "alertLabels", "notes"]),
        ("UseDefaults", json!({"tags": {"a": "b"}, "alertLabels": {"c": "d"}}), vec!["tags", "alertLabels"]),
        ("Param", json!({"type": "duration", "required": true, "default": "5m", "values": ["5m", "1h"],
                         "alert": true, "description": "d"}),
         vec!["type", "required", "default", "values", "alert", "description"]),
        ("Alert", json!({"expr": "up == 0", "absent": "up", "window": "5m", "for": "1m", "summary": "s",
                         "description": "d", "labels": {"severity": "page"}}),
         vec!["expr", "absent", "window", "for", "summary", "description", "labels"]),
        ("ForEach", json!({"param": "sites", "tag": "site"}), vec!["param", "tag"]),
    ]
}

fn wrong_values() -> Vec<Value> {
    vec![
        json!(5), json!(-1), json!(70000), json!(4294967296u64), json!(1.5), json!(0.25), json!(1e21), json!(3.0),
        json!(-0.0), json!(1e-7),
        json!("3"), json!("q\"x\\y"), json!(true), json!(false), json!([]), json!(["a", 1]), json!({}),
        json!({"a": 1}), json!({"string": null}), json!({"string": 1}), json!({"float": null}), json!(null),
        json!("float"), json!("String"), json!("secret"),
    ]
}

// The cases of one record from a valid value with every field set and the
// field keys in order.
fn record_cases(name: &str, sample: &Value, keys: &[&str]) -> Vec<(String, Value)> {
    let mut cases: Vec<(String, Value)> = Vec::new();
    let object = sample.as_object().unwrap().clone();
    cases.push((name.into(), sample.clone()));
    // Every field given each wrong value.
    for key in keys {
        for w in wrong_values() {
            let mut o = object.clone();
            o.insert(key.to_string(), w);
            cases.push((name.into(), Value::Object(o)));
        }
        // Removed.
        let mut o = object.clone();
        o.remove(*key);
        cases.push((name.into(), Value::Object(o)));
    }
    // Undeclared keys: before and after the others in byte order, and a case variant.
    for extra in ["Zzz", "zzz", "aaa", "_x", "Template", "TYPE"] {
        let mut o = object.clone();
        o.insert(extra.into(), json!(1));
        cases.push((name.into(), Value::Object(o)));
    }
    // Two faults: the first in byte order is reported.
    if keys.len() >= 2 {
        let mut o = object.clone();
        o.insert(keys[0].into(), json!([1]));
        o.insert(keys[1].into(), json!({"x": 1}));
        cases.push((name.into(), Value::Object(o)));
    }
    // Every missing-field combination of an empty table.
    cases.push((name.into(), json!({})));
    // Array forms of every length, one too long included.
    for n in 0..=keys.len() + 1 {
        let list: Vec<Value> = (0..n)
            .map(|i| if i < keys.len() { object[keys[i]].clone() } else { json!("extra") })
            .collect();
        cases.push((name.into(), Value::Array(list)));
    }
    // Nulls for every element of the full array.
    for i in 0..keys.len() {
        let mut list: Vec<Value> = keys.iter().map(|k| object[*k].clone()).collect();
        list[i] = Value::Null;
        cases.push((name.into(), Value::Array(list)));
    }
    // The record as other kinds.
    for w in [json!("x"), json!(1), json!(true), json!(1.5), json!(null)] {
        cases.push((name.into(), w));
    }
    cases
}

fn typed_cases() -> Vec<Value> {
    let mut cases: Vec<(String, Value)> = Vec::new();
    for (name, sample, keys) in samples() {
        let object = sample.as_object().unwrap().clone();
        cases.extend(record_cases(name, &sample, &keys));
        // Inside a map, with a failing entry after a good one.
        let map_name = match name {
            "Use" => Some("map<Use>"),
            "Param" => Some("map<Param>"),
            "Alert" => Some("map<Alert>"),
            _ => None,
        };
        if let Some(m) = map_name {
            for key in &keys {
                let mut o = object.clone();
                o.insert(key.to_string(), json!([{"x": 1}]));
                cases.push((m.into(), json!({"a": sample.clone(), "b.c": Value::Object(o)})));
            }
            cases.push((m.into(), json!([])));
            cases.push((m.into(), json!({".": {}})));
        }
    }
    for v in [json!(["a", 5]), json!("r1"), json!([]), json!([["a"]]), json!({"a": 1})] {
        cases.push(("list<string>".into(), v));
    }
    for v in [json!({"a.b": 1}), json!({".": 1}), json!({"a": "b", "c": []}), json!([])] {
        cases.push(("map<string>".into(), v));
    }
    cases
        .into_iter()
        .map(|(t, v)| {
            let error = read(&t, &v);
            json!({"type": t, "value": v, "error": error})
        })
        .collect()
}

fn requirement_cases() -> Vec<(String, bool)> {
    let texts = [
        ">=1.2, <2", "~1.4", "^0.3.1", "1.2.*", "1.*", "*", "=1.2.3-rc.1", "> 1", " >=8.1,  <9 ", "", "latest",
        ">=1.2,", ">=1 <2", "1.*.3", ">=1.*", "=1.*", "~1.*", "*, >=1", "1.2-rc", "1.2.3-rc.1", "1.2.3+build",
        "01.2", "1.02", ">=1.2.3-01", "x", "X.1", "1.x", "1.2.X", "*.1", "**", ">>1", "=>1", "<=1.2.3", "<1",
        "~>1.2", "^", "1,2", "1, 2, 3", ",1", "1 ,2", "18446744073709551615", "18446744073709551616", "1.2.3.4",
        "v1.2", "=v1.2", "1.2.3-", "1.2.3-a..b", "1.2.3+", ">= 1.2", "^ 1.2", "1 .2", ">=*", "=*", "~*", "^*",
        "1.*-rc", "1.2.*+b", ">1.2.3, <=2.0.0-beta.2, ~3", "*,*", "1.2.3, ", "\t1.2",
    ];
    texts.iter().map(|t| (t.to_string(), semver::VersionReq::parse(t).is_ok())).collect()
}

// The cases of a family's records from their samples, each with the outcome
// of the family's own reader.
fn family_cases(
    samples: Vec<(&str, Value, Vec<&str>)>,
    read: fn(&str, &Value) -> Option<Value>,
) -> Vec<Value> {
    samples
        .iter()
        .flat_map(|(name, sample, keys)| record_cases(name, sample, keys))
        .map(|(t, v)| {
            let error = read(&t, &v).unwrap();
            json!({"type": t, "value": v, "error": error})
        })
        .collect()
}

// A family's own cases file beside typed-cases.json, one case a line: the
// holders' samples are large and repeat in every case.
fn write_case_lines(typed_path: &str, file_name: &str, cases: Vec<Value>) {
    let mut out = std::fs::File::create(std::path::Path::new(typed_path).with_file_name(file_name)).unwrap();
    let lines: Vec<String> = cases.iter().map(|c| serde_json::to_string(c).unwrap()).collect();
    writeln!(out, "[\n{}\n]", lines.join(",\n")).unwrap();
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let typed_path = &args[1];
    let req_path = &args[2];
    let cases = typed_cases();
    let mut out = std::fs::File::create(typed_path).unwrap();
    writeln!(out, "{}", serde_json::to_string_pretty(&Value::Array(cases)).unwrap()).unwrap();
    write_case_lines(typed_path, "typed-cases-fleet.json", fleet_objects::typed_cases());
    write_case_lines(typed_path, "typed-cases-workload.json", workload::typed_cases());
    write_case_lines(typed_path, "typed-cases-policies.json", policies::typed_cases());
    write_case_lines(typed_path, "typed-cases-usage.json", usage::typed_cases());
    write_case_lines(typed_path, "typed-cases-settings.json", settings::typed_cases());
    let mut req = std::fs::File::create(req_path).unwrap();
    for (text, ok) in requirement_cases() {
        writeln!(req, "{}\t{}", text, if ok { 1 } else { 0 }).unwrap();
    }
}
