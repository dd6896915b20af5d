// The table form of a label selector, with the messages of our reader for
// the values the cases give it (whole values of other kinds, stray keys,
// members of the wrong kind).
use serde::de::{Deserialize, Deserializer, Error};
use serde_json::Value;

#[allow(dead_code)]
pub struct Selector(Value);

impl<'de> Deserialize<'de> for Selector {
    fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        let value = Value::deserialize(deserializer)?;
        let table = value.as_object().ok_or_else(|| D::Error::custom("selector must be a table"))?;
        for (name, member) in table {
            match name.as_str() {
                "matchLabels" => {
                    let labels = member.as_object().ok_or_else(|| D::Error::custom("matchLabels must be a table"))?;
                    for (k, v) in labels {
                        if !v.is_string() {
                            return Err(D::Error::custom(format!("matchLabels.{} must be a string", k)));
                        }
                    }
                }
                "matchExpressions" => {
                    if !member.is_array() {
                        return Err(D::Error::custom("matchExpressions must be an array"));
                    }
                }
                _ => return Err(D::Error::custom(format!("unknown selector field \"{}\"", name))),
            }
        }
        Ok(Selector(value))
    }
}
