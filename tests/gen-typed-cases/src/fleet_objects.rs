// Secrets, target sets, pipelines and attachments, placements and journeys
// (src/cv-spec/objects), written to their own file of cases.
use serde::de::{self, Deserializer, MapAccess, SeqAccess, Unexpected, Visitor};
use serde::Deserialize;
use serde_json::{json, Value};
use std::collections::BTreeMap;
use std::fmt;

use crate::selector::Selector;

mod fields {
    use serde::Deserialize;
    #[derive(Deserialize)]
    #[serde(deny_unknown_fields)]
    #[allow(dead_code)]
    pub struct SecretRef {
        #[serde(rename = "secretRef")]
        pub secret_ref: String,
    }
}

// A secret reference names a value of the wrong kind by its kind only: what
// stands there is often the password itself.
#[allow(dead_code)]
struct SecretRef(fields::SecretRef);

impl<'de> Deserialize<'de> for SecretRef {
    fn deserialize<D: Deserializer<'de>>(d: D) -> Result<Self, D::Error> {
        struct V;
        impl V {
            fn refuse<E: de::Error>(&self, kind: &str) -> Result<SecretRef, E> {
                Err(E::invalid_type(Unexpected::Other(kind), self))
            }
        }
        impl<'de> Visitor<'de> for V {
            type Value = SecretRef;
            fn expecting(&self, f: &mut fmt::Formatter) -> fmt::Result {
                f.write_str("struct SecretRef")
            }
            fn visit_map<A: MapAccess<'de>>(self, map: A) -> Result<SecretRef, A::Error> {
                fields::SecretRef::deserialize(de::value::MapAccessDeserializer::new(map)).map(SecretRef)
            }
            fn visit_seq<A: SeqAccess<'de>>(self, seq: A) -> Result<SecretRef, A::Error> {
                fields::SecretRef::deserialize(de::value::SeqAccessDeserializer::new(seq)).map(SecretRef)
            }
            fn visit_bool<E: de::Error>(self, _: bool) -> Result<SecretRef, E> {
                self.refuse("boolean")
            }
            fn visit_i64<E: de::Error>(self, _: i64) -> Result<SecretRef, E> {
                self.refuse("integer")
            }
            fn visit_u64<E: de::Error>(self, _: u64) -> Result<SecretRef, E> {
                self.refuse("integer")
            }
            fn visit_f64<E: de::Error>(self, _: f64) -> Result<SecretRef, E> {
                self.refuse("floating point")
            }
            fn visit_str<E: de::Error>(self, _: &str) -> Result<SecretRef, E> {
                self.refuse("string")
            }
            fn visit_unit<E: de::Error>(self) -> Result<SecretRef, E> {
                self.refuse("null")
            }
        }
        d.deserialize_any(V)
    }
}

#[derive(Deserialize, Default)]
#[serde(rename_all = "lowercase")]
#[allow(dead_code)]
enum Assurance {
    #[default]
    Low,
    High,
}

#[derive(Deserialize, Default)]
#[serde(rename_all = "lowercase")]
#[allow(dead_code)]
enum Charset {
    #[default]
    Any,
    Printable,
}

#[derive(Deserialize, Default)]
#[serde(rename_all = "lowercase")]
#[allow(dead_code)]
enum TargetKey {
    #[default]
    Address,
    Name,
}

#[derive(Deserialize)]
#[allow(dead_code)]
enum WapiObject {
    #[serde(rename = "ipv4address")]
    Ipv4Address,
    #[serde(rename = "record:host")]
    RecordHost,
}

#[derive(Deserialize)]
#[allow(dead_code)]
enum InputProfile {
    #[serde(rename = "prometheus-remote-write")]
    PrometheusRemoteWrite,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct SecretSource {
    connection: String,
    path: String,
    #[serde(default)]
    key: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct SecretConstraints {
    #[serde(default)]
    charset: Charset,
    #[serde(default, rename = "maxLength")]
    max_length: Option<u32>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Secret {
    #[serde(default, rename = "minAssurance")]
    min_assurance: Assurance,
    grant: Selector,
    #[serde(default)]
    constraints: Option<SecretConstraints>,
    #[serde(default)]
    source: Option<SecretSource>,
}

#[derive(Deserialize, Default)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct UsableBy {
    #[serde(default)]
    teams: Vec<String>,
}

#[derive(Deserialize, Default)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct TargetLimits {
    #[serde(default, rename = "removedPercent")]
    removed_percent: Option<u32>,
    #[serde(default, rename = "removedMin")]
    removed_min: Option<u32>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct HostsSource {
    selector: Selector,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct TargetSource {
    #[serde(default)]
    connection: Option<String>,
    #[serde(default)]
    object: Option<WapiObject>,
    #[serde(default, rename = "networkView")]
    network_view: Option<String>,
    #[serde(default)]
    networks: Vec<String>,
    #[serde(default, rename = "networkAttrs")]
    network_attrs: BTreeMap<String, String>,
    #[serde(default)]
    name: Option<String>,
    #[serde(default, rename = "dnsView")]
    dns_view: Option<String>,
    #[serde(default)]
    hosts: Option<HostsSource>,
}

fn thousand() -> u32 {
    1000
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Targets {
    #[serde(default, rename = "usableBy")]
    usable_by: UsableBy,
    #[serde(default)]
    key: TargetKey,
    #[serde(default)]
    attrs: BTreeMap<String, String>,
    #[serde(default = "thousand")]
    max: u32,
    #[serde(default)]
    limits: TargetLimits,
    source: TargetSource,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct PublishedInput {
    source: String,
    profile: InputProfile,
    url: String,
    username: String,
    password: SecretRef,
    #[serde(default, rename = "usableBy")]
    usable_by: UsableBy,
    senders: Selector,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Pipeline {
    layer: String,
    inputs: BTreeMap<String, PublishedInput>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Attachment {
    pipeline: String,
    input: String,
    selector: Selector,
    #[serde(default)]
    measurements: Vec<String>,
    #[serde(default)]
    enabled: bool,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Placement {
    among: Selector,
    count: u32,
    #[serde(default)]
    spread: Option<String>,
    label: BTreeMap<String, String>,
    #[serde(default)]
    grace: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Viewport {
    width: u32,
    height: u32,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Browser {
    #[serde(rename = "startUrl")]
    start_url: String,
    #[serde(default, rename = "allowHosts")]
    allow_hosts: Vec<String>,
    #[serde(default)]
    viewport: Option<Viewport>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Desktop {
    app: String,
}

fn yes() -> bool {
    true
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Journey {
    interval: String,
    timeout: String,
    selector: Selector,
    #[serde(default)]
    browser: Option<Browser>,
    #[serde(default)]
    desktop: Option<Desktop>,
    #[serde(default)]
    secrets: BTreeMap<String, SecretRef>,
    script: String,
    #[serde(default = "yes")]
    evidence: bool,
}

/// The outcome of reading a value as one of these records, or none for a
/// type of another file.
pub fn read(type_name: &str, value: &Value) -> Option<Value> {
    use super::outcome;
    Some(match type_name {
        "SecretRef" => outcome::<SecretRef>(value),
        "SecretSource" => outcome::<SecretSource>(value),
        "SecretConstraints" => outcome::<SecretConstraints>(value),
        "Secret" => outcome::<Secret>(value),
        "UsableBy" => outcome::<UsableBy>(value),
        "TargetLimits" => outcome::<TargetLimits>(value),
        "HostsSource" => outcome::<HostsSource>(value),
        "TargetSource" => outcome::<TargetSource>(value),
        "Targets" => outcome::<Targets>(value),
        "PublishedInput" => outcome::<PublishedInput>(value),
        "Pipeline" => outcome::<Pipeline>(value),
        "Attachment" => outcome::<Attachment>(value),
        "Placement" => outcome::<Placement>(value),
        "Viewport" => outcome::<Viewport>(value),
        "Browser" => outcome::<Browser>(value),
        "Desktop" => outcome::<Desktop>(value),
        "Journey" => outcome::<Journey>(value),
        _ => return None,
    })
}

fn samples() -> Vec<(&'static str, Value, Vec<&'static str>)> {
    let selector = json!({"matchLabels": {"tier": "db"}});
    let input = json!({"source": "prom-1", "profile": "prometheus-remote-write", "url": "https://in/write",
                       "username": "sender", "password": {"secretRef": "prw"}, "usableBy": {"teams": ["web"]},
                       "senders": selector});
    vec![
        ("SecretRef", json!({"secretRef": "db_password"}), vec!["secretRef"]),
        ("SecretSource", json!({"connection": "vault", "path": "kv/db", "key": "password"}),
         vec!["connection", "path", "key"]),
        ("SecretConstraints", json!({"charset": "printable", "maxLength": 64}), vec!["charset", "maxLength"]),
        ("Secret", json!({"minAssurance": "high", "grant": selector, "constraints": {"charset": "any"},
                          "source": {"connection": "vault", "path": "kv/db"}}),
         vec!["minAssurance", "grant", "constraints", "source"]),
        ("UsableBy", json!({"teams": ["ops"]}), vec!["teams"]),
        ("TargetLimits", json!({"removedPercent": 10, "removedMin": 2}), vec!["removedPercent", "removedMin"]),
        ("HostsSource", json!({"selector": selector}), vec!["selector"]),
        ("TargetSource", json!({"connection": "ipam", "object": "record:host", "networkView": "default",
                                "networks": ["10.0.0.0/8"], "networkAttrs": {"Site": "hq"}, "name": "*.corp",
                                "dnsView": "internal", "hosts": {"selector": {}}}),
         vec!["connection", "object", "networkView", "networks", "networkAttrs", "name", "dnsView", "hosts"]),
        ("Targets", json!({"usableBy": {"teams": ["ops"]}, "key": "name", "attrs": {"site": "extattrs.Site"},
                           "max": 50, "limits": {"removedMin": 1}, "source": {"connection": "ipam"}}),
         vec!["usableBy", "key", "attrs", "max", "limits", "source"]),
        ("PublishedInput", input.clone(),
         vec!["source", "profile", "url", "username", "password", "usableBy", "senders"]),
        ("Pipeline", json!({"layer": "metrics", "inputs": {"main": input}}), vec!["layer", "inputs"]),
        ("Attachment", json!({"pipeline": "metrics", "input": "main", "selector": selector,
                              "measurements": ["cpu", "mem_*"], "enabled": true}),
         vec!["pipeline", "input", "selector", "measurements", "enabled"]),
        ("Placement", json!({"among": selector, "count": 2, "spread": "zone", "label": {"primary": "yes"},
                             "grace": "10m"}),
         vec!["among", "count", "spread", "label", "grace"]),
        ("Viewport", json!({"width": 1280, "height": 720}), vec!["width", "height"]),
        ("Browser", json!({"startUrl": "https://shop", "allowHosts": ["cdn.shop"],
                           "viewport": {"width": 1280, "height": 720}}),
         vec!["startUrl", "allowHosts", "viewport"]),
        ("Desktop", json!({"app": "calc"}), vec!["app"]),
        ("Journey", json!({"interval": "5m", "timeout": "30s", "selector": selector,
                           "browser": {"startUrl": "https://shop"}, "desktop": {"app": "calc"},
                           "secrets": {"db": {"secretRef": "db_password"}}, "script": "app.open", "evidence": false}),
         vec!["interval", "timeout", "selector", "browser", "desktop", "secrets", "script", "evidence"]),
    ]
}

/// Every case of these records, as the main file's cases are made.
pub fn typed_cases() -> Vec<Value> {
    let mut cases: Vec<(String, Value)> = Vec::new();
    for (name, sample, keys) in samples() {
        cases.extend(super::record_cases(name, &sample, &keys));
    }
    // The secret reference in its holders' maps, among good entries.
    for w in [json!("hunter2"), json!(12345678), json!(true), json!(0.5), json!({}), json!(["p", "q"])] {
        let mut journey = samples().into_iter().find(|s| s.0 == "Journey").unwrap().1;
        journey["secrets"] = json!({"a": {"secretRef": "x"}, "b": w.clone(), "c": {"secretRef": "y"}});
        cases.push(("Journey".into(), journey));
    }
    cases
        .into_iter()
        .map(|(t, v)| {
            let error = read(&t, &v).unwrap();
            json!({"type": t, "value": v, "error": error})
        })
        .collect()
}
