// Rollout and approval policies.
use crate::selector::Selector;
use crate::workload::AgentKind;
use serde::Deserialize;
use serde_json::{json, Value};

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct AppliesTo {
    #[serde(rename = "agentKinds")]
    agent_kinds: Vec<AgentKind>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Window {
    days: Vec<String>,
    from: String,
    to: String,
    #[serde(rename = "timeZone")]
    time_zone: String,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Stage {
    name: String,
    selector: Selector,
    #[serde(default, rename = "bakeTime")]
    bake_time: Option<String>,
    #[serde(default)]
    windows: Vec<Window>,
    #[serde(default)]
    approval: bool,
}

#[derive(Deserialize, Default)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct Guardrails {
    #[serde(default, rename = "minInSyncRatio")]
    min_in_sync_ratio: Option<f64>,
    #[serde(default, rename = "maxHealthRegression")]
    max_health_regression: Option<f64>,
    #[serde(default, rename = "maxNotReporting")]
    max_not_reporting: Option<f64>,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct RolloutPolicy {
    #[serde(rename = "appliesTo")]
    applies_to: AppliesTo,
    stages: Vec<Stage>,
    #[serde(default)]
    guardrails: Guardrails,
}

#[derive(Deserialize)]
#[serde(deny_unknown_fields)]
#[allow(dead_code)]
struct ApprovalPolicy {
    #[serde(rename = "anyHost")]
    any_host: Selector,
    #[serde(default, rename = "requireExternalRef")]
    require_external_ref: bool,
    #[serde(default, rename = "externalRefPattern")]
    external_ref_pattern: Option<String>,
}

fn read(type_name: &str, value: &Value) -> Option<Value> {
    Some(match type_name {
        "AppliesTo" => crate::outcome::<AppliesTo>(value),
        "Window" => crate::outcome::<Window>(value),
        "Stage" => crate::outcome::<Stage>(value),
        "Guardrails" => crate::outcome::<Guardrails>(value),
        "RolloutPolicy" => crate::outcome::<RolloutPolicy>(value),
        "ApprovalPolicy" => crate::outcome::<ApprovalPolicy>(value),
        _ => return None,
    })
}

fn samples() -> Vec<(&'static str, Value, Vec<&'static str>)> {
    let window = json!({"days": ["mon"], "from": "09:00", "to": "17:00", "timeZone": "UTC"});
    let stage = json!({"name": "canary", "selector": {"matchLabels": {"ring": "0"}}, "bakeTime": "1h",
                       "windows": [window.clone()], "approval": true});
    vec![
        ("AppliesTo", json!({"agentKinds": ["vector", "telegraf"]}), vec!["agentKinds"]),
        ("Window", window, vec!["days", "from", "to", "timeZone"]),
        ("Stage", stage.clone(), vec!["name", "selector", "bakeTime", "windows", "approval"]),
        ("Guardrails", json!({"minInSyncRatio": 0.9, "maxHealthRegression": 0.1, "maxNotReporting": 1}),
         vec!["minInSyncRatio", "maxHealthRegression", "maxNotReporting"]),
        ("RolloutPolicy", json!({"appliesTo": {"agentKinds": ["logstash"]}, "stages": [stage],
                                 "guardrails": {"minInSyncRatio": 1}}),
         vec!["appliesTo", "stages", "guardrails"]),
        ("ApprovalPolicy", json!({"anyHost": {}, "requireExternalRef": true, "externalRefPattern": "^CHG-"}),
         vec!["anyHost", "requireExternalRef", "externalRefPattern"]),
    ]
}

pub fn typed_cases() -> Vec<Value> {
    crate::family_cases(samples(), read)
}
