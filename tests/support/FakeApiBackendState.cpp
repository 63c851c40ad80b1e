// The backend's state as a JSON document, so that a server can be stopped and
// started again with its users, sessions, projects, activities and images.
#include "support/FakeApiBackend.h"

#include <QJsonArray>
#include <QUrl>

namespace PN::Test {

namespace {

// toJson writes this number and fromJson refuses a state that carries another one, so it has to
// change whenever the layout does; otherwise a state in the old layout would be read by the new
// rules.
constexpr int kStateVersion = 1;

// Pairs become two-element arrays in an outer array, not members of an object, so their order and
// repeated names survive: a=1, a=2 gives [["a","1"],["a","2"]]. CStrictReader::fields reads this
// form back.
QJsonArray fieldsJson(const FormFields& fields)
{
    QJsonArray array;
    for (const auto& [key, value] : fields)
        array.append(QJsonArray{key, value});
    return array;
}

QJsonArray intsJson(const QList<int>& values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

// Reads one object strictly: a member that is missing or of another type is
// an error (the first one is kept), and the value read is then a default.
class CStrictReader
{
public:
    // The pointer is kept, so the string must outlive the reader. It is written on the first
    // failure and otherwise left as it was.
    explicit CStrictReader(QString* error)
        : m_error(error)
    {
    }

    // Once false it stays false. Reading may go on after an error and yields defaults, so a caller
    // can read a whole object and test once at the end.
    bool ok() const { return !m_failed; }

    int integer(const QJsonObject& object, const char* key, const QString& where)
    {
        return member(object, key, where, isInteger, "an integer").toInt();
    }

    QString text(const QJsonObject& object, const char* key, const QString& where)
    {
        return member(object, key, where, [](const QJsonValue& v) { return v.isString(); }, "a string").toString();
    }

    bool boolean(const QJsonObject& object, const char* key, const QString& where)
    {
        return member(object, key, where, [](const QJsonValue& v) { return v.isBool(); }, "true or false").toBool();
    }

    QJsonObject object(const QJsonObject& object, const char* key, const QString& where)
    {
        return member(object, key, where, [](const QJsonValue& v) { return v.isObject(); }, "an object").toObject();
    }

    QJsonArray array(const QJsonObject& object, const char* key, const QString& where)
    {
        return member(object, key, where, [](const QJsonValue& v) { return v.isArray(); }, "an array").toArray();
    }

    // Each element of key must be an object; they are passed to read in order.
    template <typename F>
    void objects(const QJsonObject& parent, const char* key, F read)
    {
        const QJsonArray list = array(parent, key, QStringLiteral("the state"));
        // The ok() test ends the walk at the first error. A list that is missing or no array has
        // already failed in array() and comes back empty, so read is not called for it.
        for (qsizetype i = 0; i < list.size() && ok(); ++i) {
            // The place named in error messages, counted from zero: the third user is "users[2]".
            const QString where = QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
            if (!list.at(i).isObject())
                fail(QStringLiteral("the state"), key, "a list of objects");
            else
                read(list.at(i).toObject(), where);
        }
    }

    FormFields fields(const QJsonObject& object, const char* key, const QString& where)
    {
        FormFields fields;
        for (const QJsonValue& pair : array(object, key, where)) {
            const QJsonArray items = pair.toArray();
            // A pair such as ["a", 1] or ["a", "1", "x"] fails the whole list. The pairs read
            // before it are discarded, so the caller gets all of them or none.
            if (!pair.isArray() || items.size() != 2 || !items.at(0).isString() || !items.at(1).isString()) {
                fail(where, key, "a list of [name, value] string pairs");
                return {};
            }
            fields.append({items.at(0).toString(), items.at(1).toString()});
        }
        return fields;
    }

    QList<int> ints(const QJsonObject& object, const char* key, const QString& where)
    {
        QList<int> values;
        for (const QJsonValue& value : array(object, key, where)) {
            if (!isInteger(value)) {
                fail(where, key, "a list of integers");
                return {};
            }
            values.append(value.toInt());
        }
        return values;
    }

    QStringList strings(const QJsonObject& object, const char* key, const QString& where)
    {
        QStringList values;
        for (const QJsonValue& value : array(object, key, where)) {
            if (!value.isString()) {
                fail(where, key, "a list of strings");
                return {};
            }
            values.append(value.toString());
        }
        return values;
    }

    // Builds messages such as: users[0]: "id" must be an integer. Later failures are ignored,
    // since they may merely follow from the first.
    void fail(const QString& where, const char* key, const char* expected)
    {
        if (m_failed)
            return;
        m_failed = true;
        *m_error = QStringLiteral("%1: \"%2\" must be %3").arg(where, QLatin1String(key), QLatin1String(expected));
    }

    // For rules that go beyond a member's type, such as the version or the range of an id. It
    // shares the flag with the other overload, so the first error of either kind is the one
    // reported.
    void fail(const QString& text)
    {
        if (m_failed)
            return;
        m_failed = true;
        *m_error = text;
    }

private:
    static bool isInteger(const QJsonValue& value)
    {
        // toInt() gives 0 for a number that is not whole or does not fit an int, so the comparison
        // refuses it: 2.5 and 3000000000 both compare with 0 and fail, while 7.0 compares with 7
        // and passes.
        return value.isDouble() && value.toDouble() == double(value.toInt());
    }

    // The member when it fits, else an undefined value (read as a default) after the error.
    QJsonValue member(const QJsonObject& object, const char* key, const QString& where,
                      bool (*fits)(const QJsonValue&), const char* expected)
    {
        // A missing key gives an undefined value, which passes none of the type tests, so
        // "missing" and "wrong type" take the same path to the error.
        const QJsonValue value = object.value(QLatin1String(key));
        if (fits(value))
            return value;
        fail(where, key, expected);
        // The to...() conversions of the callers turn this into 0, false, an empty string or an
        // empty container.
        return QJsonValue(QJsonValue::Undefined);
    }

    QString* m_error;
    bool m_failed = false;
};

} // namespace

// m_activityByStart is not written: fromJson derives it from the activities again. A member added
// here must also be read there, under the same key and type, or it is lost on a restart.
QJsonObject FakeApiBackend::toJson() const
{
    QJsonArray users;
    for (const SFakeUser& user : m_users) {
        users.append(QJsonObject{{QStringLiteral("id"), user.id},
                                 {QStringLiteral("email"), user.email},
                                 {QStringLiteral("password"), user.password},
                                 {QStringLiteral("name"), user.name},
                                 {QStringLiteral("avatar_url"), user.avatarUrl},
                                 {QStringLiteral("tokens"), QJsonArray::fromStringList(user.tokens)},
                                 {QStringLiteral("settings_storage"), fieldsJson(user.settingsStorage)}});
    }
    QJsonArray projects;
    for (const SFakeProject& project : m_projects) {
        // The creation time is written in UTC with milliseconds, the format fromJson parses, so
        // the instant does not depend on the time zone of the machine.
        projects.append(QJsonObject{{QStringLiteral("id"), project.id},
                                    {QStringLiteral("name"), project.name},
                                    {QStringLiteral("owner_id"), project.ownerId},
                                    {QStringLiteral("created_at"), project.createdAt.toUTC().toString(Qt::ISODateWithMs)},
                                    {QStringLiteral("pending"), project.pending},
                                    {QStringLiteral("tracking_requirements"), project.trackingRequirements},
                                    {QStringLiteral("member_ids"), intsJson(project.memberIds)}});
    }
    QJsonArray activities;
    for (const SFakeActivity& activity : m_activities) {
        activities.append(QJsonObject{{QStringLiteral("id"), activity.id},
                                      {QStringLiteral("project_id"), activity.projectId},
                                      {QStringLiteral("user_id"), activity.userId},
                                      {QStringLiteral("fields"), fieldsJson(activity.fields)},
                                      {QStringLiteral("last_update"), fieldsJson(activity.lastUpdate)},
                                      {QStringLiteral("update_count"), activity.updateCount}});
    }
    QJsonArray images;
    for (const SFakeImage& image : m_images) {
        images.append(QJsonObject{{QStringLiteral("id"), image.id},
                                  {QStringLiteral("activity_id"), image.activityId},
                                  {QStringLiteral("fields"), fieldsJson(image.fields)}});
    }
    // The two counters are saved with the lists, so that a restarted backend goes on counting
    // where it stopped instead of giving out ids and tokens a second time.
    return QJsonObject{{QStringLiteral("version"), kStateVersion},
                       {QStringLiteral("next_id"), m_nextId},
                       {QStringLiteral("next_token"), m_nextToken},
                       {QStringLiteral("users"), users},
                       {QStringLiteral("projects"), projects},
                       {QStringLiteral("activities"), activities},
                       {QStringLiteral("images"), images}};
}

// Everything is read into local variables first and the members are replaced after the last check,
// so a state that is refused leaves the backend as it was.
bool FakeApiBackend::fromJson(const QJsonObject& state, QString* error)
{
    CStrictReader read(error);
    // A missing version reads as 0 and has already set its own error, in which case ok() is false
    // and the version message is not built. The read has to stand left of ok() for that.
    if (read.integer(state, "version", QStringLiteral("the state")) != kStateVersion && read.ok())
        read.fail(QStringLiteral("the state has version %1; this server reads version %2")
                      .arg(state.value(QStringLiteral("version")).toInt())
                      .arg(kStateVersion));
    // Read before the lists, because checkId compares the id of every entry with it.
    const int nextId = read.integer(state, "next_id", QStringLiteral("the state"));
    const int nextToken = read.integer(state, "next_token", QStringLiteral("the state"));
    // An id at or above the counter would be handed out twice.
    const auto checkId = [&](int id, const QString& where) {
        // With next_id 5 the ids 1 to 4 pass, while 0 and 5 fail. One counter bounds the ids of
        // users, projects, activities and images alike. After a failed read the id is just a
        // default, so it is not judged.
        if (read.ok() && (id <= 0 || id >= nextId))
            read.fail(QStringLiteral("%1: id %2 is not below next_id %3").arg(where).arg(id).arg(nextId));
    };

    QMap<int, SFakeUser> users;
    read.objects(state, "users", [&](const QJsonObject& object, const QString& where) {
        SFakeUser user;
        user.id = read.integer(object, "id", where);
        user.email = read.text(object, "email", where);
        user.password = read.text(object, "password", where);
        user.name = read.text(object, "name", where);
        // Served by this server, wherever it listens now.
        QUrl avatar(read.text(object, "avatar_url", where));
        // The saved port belongs to the run that wrote the state. If that was 50001 and m_server
        // now has 50002, the avatar URL gets 50002 and keeps its path.
        avatar.setPort(m_server->port());
        user.avatarUrl = avatar.toString();
        user.tokens = read.strings(object, "tokens", where);
        user.settingsStorage = read.fields(object, "settings_storage", where);
        checkId(user.id, where);
        users.insert(user.id, user);
    });
    QMap<int, SFakeProject> projects;
    read.objects(state, "projects", [&](const QJsonObject& object, const QString& where) {
        SFakeProject project;
        project.id = read.integer(object, "id", where);
        project.name = read.text(object, "name", where);
        project.ownerId = read.integer(object, "owner_id", where);
        // Text that does not parse gives an invalid QDateTime rather than an error; the isValid()
        // test below turns that into a failure.
        project.createdAt = QDateTime::fromString(read.text(object, "created_at", where), Qt::ISODateWithMs);
        project.pending = read.boolean(object, "pending", where);
        project.trackingRequirements = read.object(object, "tracking_requirements", where);
        project.memberIds = read.ints(object, "member_ids", where);
        checkId(project.id, where);
        // ok() comes first because a missing "created_at" reads as empty text, which is no valid
        // time either but has already been reported as a missing string.
        if (read.ok() && !project.createdAt.isValid())
            read.fail(QStringLiteral("%1: \"created_at\" is not an ISO 8601 time").arg(where));
        projects.insert(project.id, project);
    });
    QMap<int, SFakeActivity> activities;
    // Index from user, project and start time to the activity id. Building it from the loaded
    // activities means the two cannot disagree.
    QHash<QString, int> activityByStart;
    read.objects(state, "activities", [&](const QJsonObject& object, const QString& where) {
        SFakeActivity activity;
        activity.id = read.integer(object, "id", where);
        activity.projectId = read.integer(object, "project_id", where);
        activity.userId = read.integer(object, "user_id", where);
        activity.fields = read.fields(object, "fields", where);
        activity.lastUpdate = read.fields(object, "last_update", where);
        activity.updateCount = read.integer(object, "update_count", where);
        checkId(activity.id, where);
        activities.insert(activity.id, activity);
        // User 3, project 7 and start time T give the key "3/7/T"; code that looks up this index
        // has to build it in the same order. The start time is inserted last, so a percent sign in
        // it cannot be taken for a placeholder. If two activities share a key, the later one holds
        // the entry.
        activityByStart.insert(QStringLiteral("%1/%2/%3")
                                   .arg(activity.userId)
                                   .arg(activity.projectId)
                                   .arg(field(activity.fields, QStringLiteral("start_time"))),
                               activity.id);
    });
    QMap<int, SFakeImage> images;
    read.objects(state, "images", [&](const QJsonObject& object, const QString& where) {
        SFakeImage image;
        image.id = read.integer(object, "id", where);
        image.activityId = read.integer(object, "activity_id", where);
        image.fields = read.fields(object, "fields", where);
        checkId(image.id, where);
        images.insert(image.id, image);
    });
    // Tested after the lists, so an error found in one of them is the one reported.
    if (read.ok() && nextToken <= 0)
        read.fail(QStringLiteral("the state: \"next_token\" must be positive"));
    if (!read.ok())
        return false;

    // No check follows from here on. The lists, the index and the counters must be replaced
    // together, since the index names activity ids and the counters bound what the lists contain.
    m_users = users;
    m_projects = projects;
    m_activities = activities;
    m_activityByStart = activityByStart;
    m_images = images;
    m_nextId = nextId;
    m_nextToken = nextToken;
    return true;
}

} // namespace PN::Test
