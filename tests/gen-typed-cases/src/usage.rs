// The Usage body and its parts.
use crate::selector::Selector;
use serde::Deserialize;
use serde_json::{json, Value};

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Product {
    name: String,
    #[serde(rename = "match")]
    match_: Vec<String>,
}

#[derive(Deserialize, Default)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct UsageApps {
    #[serde(default)]
    unmapped: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct UsageWeb {
    domains: Vec<String>,
    #[serde(default, rename = "idleThreshold")]
    idle_threshold: Option<String>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Usage {
    selector: Selector,
    interval: String,
    port: u16,
    #[serde(default)]
    products: Vec<Product>,
    #[serde(default)]
    apps: UsageApps,
    #[serde(default)]
    web: Option<UsageWeb>,
}

fn read(type_name: &str, value: &Value) -> Option<Value> {
    Some(match type_name {
        "Product" => crate::outcome::<Product>(value),
        "UsageApps" => crate::outcome::<UsageApps>(value),
        "UsageWeb" => crate::outcome::<UsageWeb>(value),
        "Usage" => crate::outcome::<Usage>(value),
        _ => return None,
    })
}

fn samples() -> Vec<(&'static str, Value, Vec<&'static str>)> {
    vec![
        ("Product", json!({"name": "office", "match": ["word*", "excel"]}), vec!["name", "match"]),
        ("UsageApps", json!({"unmapped": "drop"}), vec!["unmapped"]),
        ("UsageWeb", json!({"domains": ["a.example"], "idleThreshold": "5m"}), vec!["domains", "idleThreshold"]),
        ("Usage", json!({"selector": {"matchLabels": {"tier": "desk"}}, "interval": "1h", "port": 8080,
                         "products": [{"name": "office", "match": []}], "apps": {}, "web": {"domains": []}}),
         vec!["selector", "interval", "port", "products", "apps", "web"]),
    ]
}

pub fn typed_cases() -> Vec<Value> {
    crate::family_cases(samples(), read)
}
